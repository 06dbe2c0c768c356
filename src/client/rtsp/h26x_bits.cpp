/*
 * Finds the borders of H.264 and H.265 units, either by start codes or by the size fields of an
 * aggregation packet, and computes logarithms from a table built at compile time. The functions
 * keep no state; a caller walking a packet carries the offset itself.
 */
#include "h26x_bits.h"

namespace {
struct Log2Table
{
    uint8_t v[256];
    constexpr Log2Table() : v()
    {
        // Halving drops one bit: v[5] = v[2] + 1 = 2.
        for (int i = 2; i < 256; ++i)
            v[i] = static_cast<uint8_t>(v[i / 2] + 1);
    }
};
constexpr Log2Table kLog2;
} // namespace

int FloorLog2(uint32_t v)
{
    if (v >> 24)
        return 24 + kLog2.v[v >> 24];
    if (v >> 16)
        return 16 + kLog2.v[v >> 16];
    if (v >> 8)
        return 8 + kLog2.v[v >> 8];
    return kLog2.v[v];
}

int StartCodeLength(const uint8_t *data, int length)
{
    if (!data || length < 3 || data[0] != 0 || data[1] != 0)
        return 0;
    if (data[2] == 1)
        return 3;
    if (length >= 4 && data[2] == 0 && data[3] == 1)
        return 4;
    return 0;
}

int FindStartCode(const uint8_t *data, int length, int from, int *code_len)
{
    if (!data || from < 0)
        return -1;
    for (int i = from; i + 2 < length; ++i) {
        if (data[i + 2] > 1) {
            // With the loop's own step the search moves on 3 bytes, past the byte above 1.
            i += 2; // no start code can end at i + 2
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A zero before from is not counted. For 00 00 00 01 searched from 0, the match is at
            // i = 1 and the result is index 0, length 4.
            bool four = i > from && data[i - 1] == 0;
            if (code_len)
                *code_len = four ? 4 : 3;
            return four ? i - 1 : i;
        }
    }
    return -1;
}

bool NextAggregatedUnit(const uint8_t *packet, int length, int *offset, const uint8_t **unit,
                        int *size)
{
    const int off = *offset;
    if (length - off < 2)
        return false;
    const int s = packet[off] << 8 | packet[off + 1];
    if (s == 0 || s > length - off - 2)
        return false;
    *unit = packet + off + 2;
    *size = s;
    *offset = off + 2 + s;
    return true;
}
