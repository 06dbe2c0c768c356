#pragma once

#include <client/common/task_pool.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace sound {
class pcm_capture;
}
struct g711_state;

// Captures the microphone (the default capture device, mono 8000 Hz), codes
// it as G.711 and hands 320-byte blocks to a callback, from a scheduler task
// that runs every 40 ms.
class audio_recorder
{
public:
    using block_callback = std::function<void(const char *data, int size)>;
    using capture_factory = std::function<std::unique_ptr<sound::pcm_capture>()>;
    using failure_callback = std::function<void()>;

    static constexpr int kBlockSamples = 320;
    static constexpr int kRingBlocks = 16;
    static constexpr unsigned kRate = 8000;
    static constexpr unsigned kIntervalMs = 40;
    // Task runs in a row whose read failed before the device counts as gone.
    static constexpr int kFailedReadsGone = 3;

    // Adds the capture task (not started) and logs the capture devices. The
    // factory makes the source at each start; pcm_capture::create when empty.
    explicit audio_recorder(capture_factory factory = {});
    ~audio_recorder();
    audio_recorder(const audio_recorder &) = delete;
    audio_recorder &operator=(const audio_recorder &) = delete;

    // type 1 A-law, 2 u-law. GUI thread. on_failure runs once, on the
    // capture task's worker, when the device can no longer be read.
    bool start(int type, block_callback callback, failure_callback on_failure = {});
    // Waits for a capture run in progress. GUI thread.
    void stop();
    bool started() const { return m_started; }
    // The law of the blocks coded from now on (1 A-law, 2 u-law; others are
    // ignored); any thread, the capture task's callback too.
    void set_type(int type);
    int type() const { return m_type.load(); }

    // The scheduler task body.
    static task_ret on_task(void *user, unsigned &next_interval);
    // Codes every whole block of 320 samples, the ones kept from the last
    // call first, and keeps the rest for the next call.
    void encode_blocks(const int16_t *samples, int count);

    int block_size() const { return m_block_size; }
    int buffer_size() const { return m_buffer_size; }
    int pending_samples() const { return int(m_pending.size()); }

private:
    void release();

    capture_factory m_factory;
    bool m_started = false;
    std::unique_ptr<sound::pcm_capture> m_capture;
    int m_block_size = 0;  // bytes of one block of samples
    int m_buffer_size = 0; // bytes of the capture ring
    bool m_read_failed_logged = false;
    int m_failed_reads = 0;
    task_handle m_task = nullptr;
    g711_state *m_encoder = nullptr;
    std::atomic<int> m_type{0};
    block_callback m_callback;
    failure_callback m_on_failure;
    std::vector<int16_t> m_pending; // fewer than one block, for the next run
    std::vector<int16_t> m_read_buffer;
};
