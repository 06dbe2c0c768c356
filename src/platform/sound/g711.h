#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

enum class g711_law { alaw, ulaw };

int16_t alaw_to_linear(uint8_t v);
int16_t ulaw_to_linear(uint8_t v);

// One sample per input byte.
void g711_decode(g711_law law, const uint8_t *in, size_t n, int16_t *out);

} // namespace sound
