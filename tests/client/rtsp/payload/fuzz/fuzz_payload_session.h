#pragma once

// Shared by the payload fuzzers: a sink that reads every byte it is given
// and frees what it owns, and one packet copied to the heap so that reads
// past its end show.

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int fuzz_sink(void *, int, int, int flags, int, uint8_t *data, int length, void *)
{
    uint8_t sum = 0;
    for (int i = 0; data && i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    asm volatile("" : : "r"(sum));
    if (flags & 1)
        free(data);
    return 0;
}

template <class F>
void with_copy(const uint8_t *p, int len, F f)
{
    uint8_t *copy = static_cast<uint8_t *>(malloc(len ? static_cast<size_t>(len) : 1));
    memcpy(copy, p, static_cast<size_t>(len));
    f(copy, len);
    free(copy);
}
