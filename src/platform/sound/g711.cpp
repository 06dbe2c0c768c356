#include "g711.h"

namespace sound {

int16_t alaw_to_linear(uint8_t v)
{
    v ^= 0x55;
    const int seg = (v & 0x70) >> 4;
    int t = (v & 0x0f) << 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((v & 0x80) ? t : -t);
}

int16_t ulaw_to_linear(uint8_t v)
{
    v = ~v;
    int t = ((v & 0x0f) << 3) + 0x84;
    t <<= (v & 0x70) >> 4;
    return int16_t((v & 0x80) ? (0x84 - t) : (t - 0x84));
}

void g711_decode(g711_law law, const uint8_t *in, size_t n, int16_t *out)
{
    if (law == g711_law::alaw) {
        for (size_t i = 0; i < n; ++i)
            out[i] = alaw_to_linear(in[i]);
    } else {
        for (size_t i = 0; i < n; ++i)
            out[i] = ulaw_to_linear(in[i]);
    }
}

} // namespace sound
