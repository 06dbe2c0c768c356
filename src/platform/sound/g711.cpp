/*
 * Converts between 16-bit linear samples and the two G.711 codings, one byte per sample. Both
 * directions work by arithmetic on sign, segment and mantissa instead of tables. The g711_
 * functions at the end wrap the encoders for callers that keep the law in a state object.
 */
#include "g711.h"

#include <new>

namespace sound {

int16_t alaw_to_linear(uint8_t v)
{
    // Undoes the inversion of every other bit: 0xFA becomes 0xAF, segment 2 with mantissa 15,
    // which gives (240 + 264) << 1 = 1008.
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
    // 0x84 is the bias the encoder added; it is taken off again after the shift, so 0xFF decodes
    // to 0.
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

namespace {

// Segment of a magnitude: 0 below 256, then one per doubling; 8 means beyond
// the coder's range.
int segment_of(int v)
{
    return 31 - __builtin_clz(unsigned(v) | 0xFFu) - 7;
}

} // namespace

uint8_t linear_to_alaw(int16_t sample)
{
    int v = sample;
    int mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        // The extra 1 lets -32768 become 32767.
        v = -v - 1;
    }
    const int seg = segment_of(v);
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    const int mantissa = seg == 0 ? (v >> 4) & 0xF : (v >> (seg + 3)) & 0xF;
    return uint8_t(mask ^ (seg << 4 | mantissa));
}

uint8_t linear_to_ulaw(int16_t sample)
{
    // In int: 132 - (-32768) does not fit 16 bits.
    int v;
    int mask;
    if (sample >= 0) {
        v = int(sample) + 132;
        mask = 0xFF;
    } else {
        v = 132 - int(sample);
        mask = 0x7F;
    }
    const int seg = segment_of(v);
    // Reached above 32635, where the bias lifts the value to 32768 or more; the loudest code is
    // used instead.
    if (seg >= 8)
        return uint8_t(0x7F ^ mask);
    return uint8_t(mask ^ (seg << 4 | ((v >> (seg + 3)) & 0xF)));
}

} // namespace sound

g711_state *g711_init(g711_state *state, int law)
{
    if (!state)
        state = new (std::nothrow) g711_state;
    if (state)
        state->law = law;
    return state;
}

int g711_encode(g711_state *state, unsigned char *out, const short *samples, int n)
{
    if (!state || !out || !samples || n <= 0)
        return 0;
    if (state->law == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = sound::linear_to_alaw(samples[i]);
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = sound::linear_to_ulaw(samples[i]);
    }
    return n;
}

// The state must come from new, as g711_init makes it; null is accepted.
int g711_destroy(g711_state *state)
{
    delete state;
    return 0;
}
