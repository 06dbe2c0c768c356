#pragma once

#include <client/common/kuvo_frame_hdr.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A whole frame (header and payload) in its own memory, as a stream thread
// hands it over. The payload bytes follow from the frame number, so a frame
// read back can be checked byte for byte.
inline std::vector<uint8_t> makeRingFrame(uint32_t frameNo, uint32_t type, size_t storedSize)
{
    std::vector<uint8_t> bytes(storedSize);
    kuvo_frame_hdr header{};
    header.start_code = KUVO_FRAME_STARTCODE;
    header.frame_type = type;
    header.frame_no = frameNo;
    header.frame_len = uint32_t(storedSize - KUVO_FRAME_HDR_SIZE);
    uint32_t sum = 0;
    for (size_t i = KUVO_FRAME_HDR_SIZE; i < storedSize; ++i) {
        bytes[i] = uint8_t((frameNo * 131u + i * 7u) >> 1);
        sum = sum * 31u + bytes[i];
    }
    header.timestamp = sum;
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

inline const kuvo_frame_hdr *ringHeader(const std::vector<uint8_t> &bytes)
{
    return reinterpret_cast<const kuvo_frame_hdr *>(bytes.data());
}

// True when the frame's payload is the one makeRingFrame wrote for it.
inline bool ringFrameIntact(const kuvo_frame_hdr *frame)
{
    if (frame->start_code != KUVO_FRAME_STARTCODE)
        return false;
    const uint8_t *payload = kuvo_frame_payload(frame);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < frame->frame_len; ++i) {
        const size_t at = KUVO_FRAME_HDR_SIZE + i;
        if (payload[i] != uint8_t((frame->frame_no * 131u + at * 7u) >> 1))
            return false;
        sum = sum * 31u + payload[i];
    }
    return sum == frame->timestamp;
}
