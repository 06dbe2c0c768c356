#pragma once

#include <platform/sound/pcm_capture.h>
#include <support/message_capture.h>

#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace talk_test {

// What a fake capture device does and what was done to it. Shared, so the
// test still sees it after the recorder dropped the device.
struct fake_device_state
{
    enum step { none = -1, open = 0, format = 1, start = 2, read = 3 };
    int fail_step = none;
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> reads{0};

    // Sample counts handed out by successive reads (a count above the
    // reader's room is split over reads); nothing once all are given.
    std::mutex mutex;
    std::vector<int> chunks;
    size_t next_chunk = 0;
    uint64_t given = 0; // samples handed out; sample i is sample_at(i)

    bool all_given();
};

// The sample a fake device hands out at position i: a walk over the whole
// 16-bit range, so each block differs and every code occurs.
int16_t sample_at(uint64_t i);

// A capture device that fails at a chosen step and hands out scripted amounts.
class fake_capture final : public sound::pcm_capture
{
public:
    explicit fake_capture(std::shared_ptr<fake_device_state> state);
    ~fake_capture() override;

    bool open() override;
    bool set_format(unsigned rate, unsigned period_frames, unsigned periods) override;
    bool start() override;
    long read(int16_t *out, size_t max_frames) override;
    void close() override {}

private:
    std::shared_ptr<fake_device_state> m_state;
};

// Log lines of every thread while it lives.
using log_capture = test_support::message_capture;

} // namespace talk_test
