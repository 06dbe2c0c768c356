#pragma once

#include <cstdint>

// Reported (frame type 14, 28 bytes) when the picture size of a stream changed.
#pragma pack(push, 1)
struct VideoSizeNotice
{
    uint32_t magic = 0xAA010000u;
    uint32_t kind = 3;
    uint8_t reserved[20] = {};
};
#pragma pack(pop)

static_assert(sizeof(VideoSizeNotice) == 28, "VideoSizeNotice is 28 bytes");
constexpr int VIDEO_SIZE_NOTICE_FRAME_TYPE = 14;
