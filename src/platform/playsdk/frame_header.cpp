/*
 * Checks a frame's header and assembles its fields byte by byte, independent of alignment and host
 * byte order.
 */
#include "frame_header.h"

namespace playsdk {

namespace {

uint32_t le32(const uint8_t *p)
{
    // Widened before the shift: 0x80 shifted by 24 would overflow an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

parse_status parse_frame(const uint8_t *data, size_t size, frame_header *out)
{
    if (!data || size < kFrameHeaderSize)
        return parse_status::too_short;
    // Filled locally, so *out changes only when the result is ok.
    frame_header h;
    h.start_code = le32(data);
    if (h.start_code != kFrameStartCode)
        return parse_status::bad_start_code;
    h.frame_type = le32(data + 4);
    h.frame_no = le32(data + 8);
    h.time_sec = le32(data + 12);
    h.time_usec = le32(data + 16);
    h.frame_len = le32(data + 20);
    h.width = le16(data + 24);
    h.height = le16(data + 26);
    h.codec_id = data[28];
    h.timestamp = le32(data + 32);
    // Added in 64 bits so a huge frame_len cannot wrap; 100 payload bytes need a size of 136.
    if (uint64_t(h.frame_len) + kFrameHeaderSize != size)
        return parse_status::length_mismatch;
    *out = h;
    return parse_status::ok;
}

bool is_key_frame_type(uint32_t frame_type)
{
    return frame_type == 1 || frame_type == 18 || frame_type == 24;
}

} // namespace playsdk
