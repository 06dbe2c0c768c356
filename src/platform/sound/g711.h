#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

enum class g711_law { alaw, ulaw };

int16_t alaw_to_linear(uint8_t v);
int16_t ulaw_to_linear(uint8_t v);

// One sample per input byte.
void g711_decode(g711_law law, const uint8_t *in, size_t n, int16_t *out);

uint8_t linear_to_alaw(int16_t sample);
uint8_t linear_to_ulaw(int16_t sample);

} // namespace sound

// The coder state of the talk path: the law only (0 A-law, any other value
// u-law).
struct g711_state
{
    int law;
};

// Allocates a state when none is given; null when that fails.
g711_state *g711_init(g711_state *state, int law);
// One output byte per sample; returns n (0 for a null state or buffer).
int g711_encode(g711_state *state, unsigned char *out, const short *samples, int n);
// Frees a state from g711_init; 0.
int g711_destroy(g711_state *state);
