#pragma once

#include "platform/isomedia/BitReader.h"

#include <cstdint>

// RemoveEmulationPrevention is the bit reader's.
using isomedia::RemoveEmulationPrevention;
// Position of the highest set bit (0 for 0 and 1).
int FloorLog2(uint32_t v);
// 4 for 00 00 00 01, 3 for 00 00 01 at the start of data, else 0.
int StartCodeLength(const uint8_t *data, int length);
// Index of the next start code at or after from (its first zero byte), its
// length in *code_len; -1 when there is none.
int FindStartCode(const uint8_t *data, int length, int from, int *code_len);
// The next unit of an aggregation packet (H.264 STAP-A, H.265 AP): each one
// behind its 16-bit size, from *offset. Sets *unit and *size and moves
// *offset past the unit; false when the size is missing, 0 or too large.
bool NextAggregatedUnit(const uint8_t *packet, int length, int *offset, const uint8_t **unit,
                        int *size);

// H.264 NAL unit types (RFC 6184 adds the packet types 24 and 28).
enum {
    H264_NAL_SLICE = 1,
    H264_NAL_IDR = 5,
    H264_NAL_SPS = 7,
    H264_NAL_PPS = 8,
    H264_NAL_STAP_A = 24,
    H264_NAL_FU_A = 28,
};
// H.265 NAL unit types (RFC 7798 adds the packet types 48 and 49).
enum {
    H265_NAL_IRAP_FIRST = 16, // BLA, IDR and CRA pictures: 16..21
    H265_NAL_IRAP_LAST = 21,
    H265_NAL_VCL_LAST = 23, // 0..23 are slices (22, 23 reserved IRAP)
    H265_NAL_VPS = 32,
    H265_NAL_SPS = 33,
    H265_NAL_PPS = 34,
    H265_NAL_AP = 48,
    H265_NAL_FU = 49,
};
// The bits of a fragmentation unit's header (H.264 FU-A, H.265 FU).
enum {
    FU_START = 0x80,
    FU_END = 0x40,
    H264_FU_RESERVED = 0x20,
    H264_FU_TYPE = 0x1f,
    H265_FU_TYPE = 0x3f,
};

inline bool H264IsSlice(int type)
{
    return type == H264_NAL_SLICE || type == H264_NAL_IDR;
}

inline bool H265IsIrap(int type)
{
    return type >= H265_NAL_IRAP_FIRST && type <= H265_NAL_IRAP_LAST;
}
