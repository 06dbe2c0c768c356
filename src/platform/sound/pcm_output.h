#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sound {

// A blocking output of signed 16-bit interleaved samples.
class pcm_output
{
public:
    virtual ~pcm_output() = default;
    // Plays count frames; waits while the device is full.
    virtual bool write(const int16_t *samples, size_t frames) = 0;
    // True for the stand-in that only keeps the pace of a device.
    virtual bool is_null() const = 0;

    // Opens an ALSA device ("default" for the system's); when that fails the
    // result is a null sink, and the first such fall-back of the process is
    // logged. Never null.
    static std::unique_ptr<pcm_output> open(const char *device, unsigned rate, unsigned channels);
};

} // namespace sound
