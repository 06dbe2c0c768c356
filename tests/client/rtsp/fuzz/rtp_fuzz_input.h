#pragma once

// The fuzz input of the RTP targets: one configuration byte, then packets,
// each behind a 16-bit big-endian length (as on an RFC 4571 stream).

#include <cstddef>
#include <cstdint>

template <class F>
void for_each_packet(const uint8_t *data, size_t size, F f)
{
    size_t pos = 1;
    while (pos + 2 <= size) {
        size_t n = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (n > size - pos)
            n = size - pos;
        f(data + pos, static_cast<int>(n));
        pos += n;
    }
}
