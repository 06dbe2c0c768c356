#pragma once

#include <cstdint>

// The 28-byte stream header a tile opens its SDK stream with: seven
// little-endian values (the first is 0xAA010000, not the frame start code).
#pragma pack(push, 1)
struct play_stream_header
{
    uint32_t values[7];
};
#pragma pack(pop)

static_assert(sizeof(play_stream_header) == 28, "the SDK takes a 28-byte stream header");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream header is little-endian");

inline const play_stream_header &playStreamHeader()
{
    static constexpr play_stream_header header{{0xAA010000u, 3, 25, 0, 0, 0, 0}};
    return header;
}
