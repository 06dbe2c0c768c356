#pragma once

#include <cstdint>

#define PXH_TRAILER_MAGIC 0x1A2B3C4Du

// The 16 bytes at the end of every frame of the Pxh variant (little-endian).
#pragma pack(push, 1)
struct PxhTrailer
{
    uint32_t magic; // PXH_TRAILER_MAGIC
    uint32_t reserved;
    uint32_t frame_no;
    uint32_t key_frame_no; // the key frame that starts this frame's group
};
#pragma pack(pop)

static_assert(sizeof(PxhTrailer) == 16, "PxhTrailer is 16 bytes on the wire");
