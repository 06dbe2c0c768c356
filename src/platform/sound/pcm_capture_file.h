#pragma once

#include "pcm_capture.h"

#include <chrono>
#include <string>
#include <vector>

namespace sound {

// Samples of a file, looped and handed out at the pace of a device: as many
// as the monotonic clock says are due since the start. The file is raw
// S16_LE mono at 8000 Hz, or a WAV file of that format.
class pcm_capture_file final : public pcm_capture
{
public:
    static constexpr unsigned kRate = 8000;

    explicit pcm_capture_file(std::string path);

    // Fails for a missing or empty file and for a WAV file of another format.
    bool open() override;
    bool set_format(unsigned rate, unsigned period_frames, unsigned periods) override;
    bool start() override;
    long read(int16_t *out, size_t max_frames) override;
    void close() override;

    // The samples of a file's bytes; false for a WAV file that is not
    // 16-bit mono 8000 Hz PCM or is cut short.
    static bool parse(const std::vector<char> &bytes, std::vector<int16_t> *samples);

private:
    std::string m_path;
    std::vector<int16_t> m_samples;
    size_t m_ring_frames = 0;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_taken = 0; // samples handed out since the start
};

} // namespace sound
