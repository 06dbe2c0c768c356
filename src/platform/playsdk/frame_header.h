#pragma once

#include <cstddef>
#include <cstdint>

namespace playsdk {

// The 36-byte little-endian header in front of every frame the SDK is given.
// Kept here on purpose: the SDK reads the layout itself and depends on no
// client code.
constexpr size_t kFrameHeaderSize = 36;
constexpr uint32_t kFrameStartCode = 0xAB010000u;
constexpr uint32_t kStreamHeaderStartCode = 0xAA010000u;
constexpr size_t kStreamHeaderSize = 28;

struct frame_header
{
    uint32_t start_code = 0;
    uint32_t frame_type = 0;
    uint32_t frame_no = 0;
    uint32_t time_sec = 0;
    uint32_t time_usec = 0;
    uint32_t frame_len = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t codec_id = 0;
    uint32_t timestamp = 0; // 90 kHz for video
};

enum class parse_status { ok, too_short, bad_start_code, length_mismatch };

// Parses one whole frame: the header and exactly frame_len payload bytes.
parse_status parse_frame(const uint8_t *data, size_t size, frame_header *out);

// Frame types the device marks as key frames.
bool is_key_frame_type(uint32_t frame_type);

} // namespace playsdk
