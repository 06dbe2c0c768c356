#pragma once

#include "picture_size_probe.h"

#include <cstddef>
#include <cstdint>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace playsdk {

struct frame_header;

// One stream's decoder: picks the codec from each frame's codec_id, waits for
// a key frame at the start, after damage and after a change of codec or
// picture size, and hands out whole, undamaged pictures. Frames of a picture
// larger than picture_size_allowed() are dropped before decoding.
class video_decoder
{
public:
    // port: named in log lines.
    explicit video_decoder(int port = -1);
    ~video_decoder();
    video_decoder(const video_decoder &) = delete;
    video_decoder &operator=(const video_decoder &) = delete;

    enum class result { picture, no_picture, dropped, error };

    // Feeds one frame's payload. On result::picture, *out holds a new
    // reference to the picture (pts = the frame's 90 kHz timestamp); further
    // pictures of the same input come from receive(). When `owner` is given,
    // the payload lies inside it, followed by AV_INPUT_BUFFER_PADDING_SIZE
    // zeroed bytes, and the decoder keeps a reference to it instead of a copy
    // of the payload; the caller must not write into it while it is shared
    // (av_buffer_is_writable says when it no longer is).
    result decode(const frame_header &hdr, const uint8_t *payload, size_t len, AVFrame *out,
                  AVBufferRef *owner = nullptr);
    bool receive(AVFrame *out);
    void reset();

private:
    bool open_codec(uint8_t codec_id);
    void close_codec();

    const int m_port;
    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = nullptr;
    uint8_t m_codec_id = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    bool m_wait_key = true;
    // Time of the last frame given to the decoder (90 kHz), to see a jump.
    bool m_have_time = false;
    uint32_t m_last_time = 0;
    picture_size_probe m_probe;
    bool m_too_large = false; // the size in force is beyond the limit
    bool m_too_large_logged = false;
    // The parameter sets the decoder was last given in front of a slice.
    repeated_sets m_sent_sets;
};

} // namespace playsdk
