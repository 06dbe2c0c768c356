#pragma once

#include "pcm_output.h"

#include <memory>

typedef struct _snd_pcm snd_pcm_t;

namespace sound {

class pcm_output_alsa final : public pcm_output
{
public:
    // Null when the device cannot be opened or set up.
    static std::unique_ptr<pcm_output> open(const char *device, unsigned rate, unsigned channels);
    ~pcm_output_alsa() override;

    bool write(const int16_t *samples, size_t frames) override;
    bool is_null() const override { return false; }

private:
    pcm_output_alsa(snd_pcm_t *pcm, unsigned channels);
    snd_pcm_t *m_pcm;
    unsigned m_channels;
};

} // namespace sound
