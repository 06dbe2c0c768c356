/*
 * Plays interleaved 16-bit samples through ALSA and falls back to a null sink when the device
 * cannot be used. pcm_output::open tries pcm_output_alsa::open first, which passes a fully
 * configured handle to the new object. That object owns the handle until its destructor closes it.
 */
#include "pcm_output_alsa.h"

#include "pcm_output_null.h"

#include <QDebug>

#include <alsa/asoundlib.h>

#include <atomic>

namespace sound {

namespace {

std::atomic<bool> g_null_logged{false};

// ALSA prints its own complaints to stderr; ours go to the log.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

} // namespace

std::unique_ptr<pcm_output> pcm_output::open(const char *device, unsigned rate, unsigned channels)
{
    std::unique_ptr<pcm_output> out = pcm_output_alsa::open(device, rate, channels);
    if (out)
        return out;
    // exchange returns the old value, so of several threads just one logs.
    if (!g_null_logged.exchange(true))
        qWarning("No sound device \"%s\", sound goes to a null sink.", device);
    return std::make_unique<pcm_output_null>(rate);
}

std::unique_ptr<pcm_output> pcm_output_alsa::open(const char *device, unsigned rate,
                                                  unsigned channels)
{
    snd_lib_error_set_handler(quiet_alsa);
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    // 200 ms of latency: enough to ride out a late block from the network.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           rate, 1, 200000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<pcm_output>(new pcm_output_alsa(pcm, channels));
}

pcm_output_alsa::pcm_output_alsa(snd_pcm_t *pcm, unsigned channels)
    : m_pcm(pcm), m_channels(channels)
{}

pcm_output_alsa::~pcm_output_alsa()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

bool pcm_output_alsa::write(const int16_t *samples, size_t frames)
{
    size_t done = 0;
    // A partial write uses up a try as well as a recovered error does, so repeated errors cannot
    // loop for ever. Frames left after eight tries give false.
    for (int tries = 0; done < frames && tries < 8; ++tries) {
        // done counts frames, samples holds single values: in stereo, frame 100 starts at sample
        // 200.
        const snd_pcm_sframes_t n =
            snd_pcm_writei(m_pcm, samples + done * m_channels, frames - done);
        if (n >= 0) {
            done += size_t(n);
            continue;
        }
        // Underrun or suspend: recover and go on with the rest.
        if (snd_pcm_recover(m_pcm, int(n), 1) < 0)
            return false;
    }
    return done == frames;
}

} // namespace sound
