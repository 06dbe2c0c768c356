#include "pcm_output_null.h"

#include <thread>

namespace sound {

pcm_output_null::pcm_output_null(unsigned rate)
    : m_rate(rate ? rate : 8000), m_next(std::chrono::steady_clock::now())
{}

namespace {
// As the ALSA output's latency: a writer that comes back late by less than
// that finds the device still playing and keeps its pace.
constexpr std::chrono::milliseconds kBuffer(200);
} // namespace

bool pcm_output_null::write(const int16_t *, size_t frames)
{
    const auto now = std::chrono::steady_clock::now();
    // After a pause the "device" ran dry; start again from now. A late
    // writer within the buffer does not slow the device down.
    if (m_next + kBuffer < now)
        m_next = now;
    m_next += std::chrono::microseconds(int64_t(frames) * 1000000 / m_rate);
    std::this_thread::sleep_until(m_next);
    return true;
}

} // namespace sound
