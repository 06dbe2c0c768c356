/*
 * Records 16-bit mono sound from ALSA without blocking, and decides in create whether sound comes
 * from a device or from a file. The calls build on one another: open, set_format, start, then read
 * again and again, and close at the end. They share the handle m_pcm, which is null while no
 * device is open. An overrun met in read is repaired there through recover, so the stream goes on
 * with a gap.
 */
#include "pcm_capture_alsa.h"

#include "pcm_capture_file.h"

#include <QDebug>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>

namespace sound {

namespace {

// ALSA prints its own complaints to stderr; ours go to the log.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

QString hint_text(void *hint, const char *id)
{
    // ALSA returns a malloc'ed string that the caller must free, or null when the device has no
    // such entry. simplified() folds the line breaks of a description into spaces.
    char *value = snd_device_name_get_hint(hint, id);
    const QString text = value ? QString::fromLocal8Bit(value).simplified() : QString();
    free(value);
    return text;
}

} // namespace

std::unique_ptr<pcm_capture> pcm_capture::create()
{
    const char *file = std::getenv("LUMI_CAPTURE_FILE");
    // A variable that is set but empty counts as unset, here and for the device.
    if (file && *file)
        return std::make_unique<pcm_capture_file>(file);
    const char *device = std::getenv("LUMI_CAPTURE_DEVICE");
    return std::make_unique<pcm_capture_alsa>(device && *device ? device : "default");
}

std::vector<pcm_capture::device_info> pcm_capture::list_devices()
{
    std::vector<device_info> out;
    snd_lib_error_set_handler(quiet_alsa);
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return out;
    for (void **h = hints; *h; ++h) {
        // A device without a direction serves both.
        const QString io = hint_text(*h, "IOID");
        if (!io.isEmpty() && io != QLatin1String("Input"))
            continue;
        out.push_back({hint_text(*h, "NAME"), hint_text(*h, "DESC")});
    }
    snd_device_name_free_hint(hints);
    return out;
}

pcm_capture_alsa::pcm_capture_alsa(std::string device) : m_device(std::move(device)) {}

pcm_capture_alsa::~pcm_capture_alsa()
{
    close();
}

bool pcm_capture_alsa::open()
{
    close();
    snd_lib_error_set_handler(quiet_alsa);
    if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
        m_pcm = nullptr;
        return false;
    }
    return true;
}

bool pcm_capture_alsa::set_format(unsigned rate, unsigned period_frames, unsigned periods)
{
    if (!m_pcm)
        return false;
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // The near calls write back what the device grants, so period and buffer may differ from the
    // request, while another rate is refused. With 160 frames and 4 periods the buffer asked for
    // is 640 frames.
    snd_pcm_uframes_t period = period_frames;
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(period_frames) * periods;
    unsigned exact_rate = rate;
    if (snd_pcm_hw_params_any(m_pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(m_pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
        snd_pcm_hw_params_set_channels(m_pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_rate_near(m_pcm, hw, &exact_rate, nullptr) < 0 ||
        exact_rate != rate ||
        snd_pcm_hw_params_set_period_size_near(m_pcm, hw, &period, nullptr) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw, &buffer) < 0 ||
        snd_pcm_hw_params(m_pcm, hw) < 0)
        return false;
    return true;
}

bool pcm_capture_alsa::start()
{
    return m_pcm && snd_pcm_start(m_pcm) >= 0;
}

bool pcm_capture_alsa::recover(long err)
{
    if (err == -EPIPE)
        qWarning("Capture overrun, samples lost; capture goes on.");
    if (snd_pcm_recover(m_pcm, int(err), 1) < 0)
        return false;
    // A capture stream stays prepared after the recovery until it is started.
    return snd_pcm_start(m_pcm) >= 0 || snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING;
}

long pcm_capture_alsa::read(int16_t *out, size_t max_frames)
{
    if (!m_pcm)
        return -1;
    size_t done = 0;
    // Bounded: one recovery per call at most, then the next call goes on.
    bool recovered = false;
    // The stream is nonblocking, so a short count is normal: if 100 of 160 frames are there, the
    // next readi gives -EAGAIN and the result is 100.
    while (done < max_frames) {
        const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, out + done, max_frames - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n == 0 || n == -EAGAIN)
            break;
        // Frames already copied are handed out even when the recovery fails; -1 means that there
        // were none.
        if (recovered || !recover(long(n)))
            return done ? long(done) : -1;
        recovered = true;
    }
    return long(done);
}

void pcm_capture_alsa::close()
{
    if (!m_pcm)
        return;
    // Drop discards what is still in the buffer instead of waiting for it.
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
}

} // namespace sound
