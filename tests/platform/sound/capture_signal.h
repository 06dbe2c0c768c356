#pragma once

#include <cstdint>
#include <vector>

namespace capture_test {

// A sine of freq Hz at 8000 samples/s.
std::vector<int16_t> tone(double freq, int samples, double amplitude = 8000);
// Rising zero crossings per second of the samples at 8000/s: the frequency
// of a clean tone.
double tone_frequency(const std::vector<int16_t> &samples);
// Largest run of samples below 1% of full scale: a gap in a captured tone.
int longest_silence(const std::vector<int16_t> &samples);

} // namespace capture_test
