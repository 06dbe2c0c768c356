#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sound {

// A source of signed 16-bit mono samples that is read without waiting. It is
// brought up in steps, each of which may fail on its own, so the caller can
// say which one did.
class pcm_capture
{
public:
    virtual ~pcm_capture() = default;

    virtual bool open() = 0;
    // Mono S16 at rate; the source keeps periods x period_frames samples.
    virtual bool set_format(unsigned rate, unsigned period_frames, unsigned periods) = 0;
    virtual bool start() = 0;
    // All samples ready now, at most max_frames; never waits. -1 when the
    // source failed and cannot go on. An overrun is recovered inside (and
    // logged); what was lost is lost and reading goes on.
    virtual long read(int16_t *out, size_t max_frames) = 0;
    // Releases whatever the steps made; any state.
    virtual void close() = 0;

    struct device_info
    {
        QString name;
        QString description;
    };
    // The system's capture devices.
    static std::vector<device_info> list_devices();

    // The source the client captures from. LUMI_CAPTURE_FILE (a raw S16_LE
    // mono 8000 Hz or WAV file, looped) selects the file source; otherwise
    // the ALSA device LUMI_CAPTURE_DEVICE, "default" when unset.
    static std::unique_ptr<pcm_capture> create();
};

} // namespace sound
