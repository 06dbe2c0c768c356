/*
 * Capture from an ALSA device: owns the handle and keeps the device name, so open can follow
 * close.
 */
#pragma once

#include "pcm_capture.h"

#include <string>

// Repeats ALSA's own typedef to keep asoundlib.h out of this header.
typedef struct _snd_pcm snd_pcm_t;

namespace sound {

class pcm_capture_alsa final : public pcm_capture
{
public:
    explicit pcm_capture_alsa(std::string device);
    ~pcm_capture_alsa() override;

    bool open() override;
    bool set_format(unsigned rate, unsigned period_frames, unsigned periods) override;
    bool start() override;
    long read(int16_t *out, size_t max_frames) override;
    void close() override;

private:
    bool recover(long err);

    std::string m_device;
    snd_pcm_t *m_pcm = nullptr;
};

} // namespace sound
