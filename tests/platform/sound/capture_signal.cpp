/*
 * Makes sine tones at 8000 samples a second and measures samples for pitch and for their longest
 * near-silent stretch.
 */
#include "capture_signal.h"

#include <cmath>
#include <cstdlib>

namespace capture_test {

std::vector<int16_t> tone(double freq, int samples, double amplitude)
{
    std::vector<int16_t> out(size_t(samples > 0 ? samples : 0));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * freq * double(i) / 8000.0)));
    return out;
}

double tone_frequency(const std::vector<int16_t> &samples)
{
    // Between the first and the last rising crossing: whole periods only.
    long first = -1, last = -1, count = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++count;
        }
    }
    // One crossing spans no whole period, and the division below would be by zero.
    if (count < 2)
        return 0;
    // Crossings at samples 8, 16 and 24 give 2 * 8000 / 16 = 1000 Hz.
    return double(count - 1) * 8000.0 / double(last - first);
}

int longest_silence(const std::vector<int16_t> &samples)
{
    int run = 0, longest = 0;
    for (int16_t s : samples) {
        // One louder sample restarts the count, so separate quiet stretches never add up.
        run = std::abs(int(s)) < 328 ? run + 1 : 0;
        if (run > longest)
            longest = run;
    }
    return longest;
}

} // namespace capture_test
