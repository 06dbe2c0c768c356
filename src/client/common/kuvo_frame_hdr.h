#pragma once

// The 36-byte header in front of every media frame, shared by the stream
// transports, the video windows, the analytics overlay and the RTSP library.
// The struct is the wire layout itself (little-endian, packed), so a frame in
// a receive buffer is read in place.

#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the frame header is little-endian");

#define KUVO_FRAME_STARTCODE 0xAB010000u
// Metadata frames that the RTSP client builds (frame type 32).
#define KUVO_META_STARTCODE 0xAD010000u

enum kuvo_frame_type : uint32_t {
    KUVO_FRAME_I = 1,
    KUVO_FRAME_AUDIO = 8,
    KUVO_FRAME_P = 9,
    KUVO_FRAME_B = 15,
    KUVO_FRAME_KEY_18 = 18,
    KUVO_FRAME_KEY_24 = 24,
    KUVO_FRAME_SMART_RULE = 27,
    KUVO_FRAME_META = 32,
};

enum kuvo_codec_id : uint8_t {
    KUVO_CODEC_NONE = 0,
    KUVO_CODEC_SMART_JSON = 1,
    KUVO_CODEC_MJPEG = 2,
    KUVO_CODEC_H264 = 8,
    KUVO_CODEC_H265 = 16,
};

enum kuvo_audio_format : uint8_t {
    KUVO_AUDIO_G711A = 1,
    KUVO_AUDIO_G711U = 2,
};

#pragma pack(push, 1)
struct audio_header
{
    uint8_t audio_format; // kuvo_audio_format
    uint8_t sample_rate;  // kHz
    uint8_t bitwidth;     // bits per sample
    uint8_t channels;
};

struct kuvo_frame_hdr
{
    uint32_t start_code;
    uint32_t frame_type;
    uint32_t frame_no;
    uint32_t time_sec;
    uint32_t time_usec;
    uint32_t frame_len; // payload bytes after the header
    union {
        struct
        {
            uint16_t width;
            uint16_t height;
        };
        audio_header audio;
        uint32_t item_count; // analytics frames with packed items
    };
    uint8_t codec_id;
    uint8_t logo_mark[3]; // 24, 71, 57 mark a logo frame
    uint32_t timestamp;   // 90 kHz for video, 8 kHz for audio
};
#pragma pack(pop)

static_assert(sizeof(kuvo_frame_hdr) == 36, "kuvo_frame_hdr is 36 bytes on the wire");

constexpr uint32_t KUVO_FRAME_HDR_SIZE = sizeof(kuvo_frame_hdr);

inline bool kuvo_is_key_frame(uint32_t frame_type)
{
    return frame_type == KUVO_FRAME_I || frame_type == KUVO_FRAME_KEY_18 ||
           frame_type == KUVO_FRAME_KEY_24;
}

inline bool kuvo_is_logo_frame(const kuvo_frame_hdr *hdr)
{
    return hdr->logo_mark[0] == 24 && hdr->logo_mark[1] == 71 && hdr->logo_mark[2] == 57;
}

// The payload behind the header.
inline const uint8_t *kuvo_frame_payload(const kuvo_frame_hdr *hdr)
{
    return reinterpret_cast<const uint8_t *>(hdr) + KUVO_FRAME_HDR_SIZE;
}
