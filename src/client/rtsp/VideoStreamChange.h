#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Control 24's values for the video session.
struct VideoStreamSettings
{
    int payloadType = -1; // taken when >= 0
    int streamType = -1;  // taken when >= 0
    int clockRate = -1;   // taken when >= 0
    bool ssrcGiven = false;
    uint32_t ssrc = 0;
    int remotePort = 0; // the rtp:// remote port, taken when not 0
};

// Hands Control 24 from a caller's thread to the thread that reads the video
// session's packets. The session's payload type, stream type, clock rate and
// SSRC are read for every packet, so they change only between two passes of
// that thread: it applies a waiting change after the packets that had already
// come in (those are still the old stream's) and before it reads any more,
// and the caller returns once that is done. Without a reader (the thread not
// started, still waiting for its start, or ended) the caller applies the
// change itself.
class VideoStreamChange
{
public:
    using Apply = std::function<void(const VideoStreamSettings &)>;
    // How long a caller waits for the reader at most; a reader held up longer
    // (a callback that blocks) still applies the change at its next pass.
    static constexpr int kWaitMs = 2000;

    explicit VideoStreamChange(Apply apply) : m_apply(std::move(apply)) {}

    // Any caller thread. On the reader's own thread (a callback) the change
    // waits for the reader's next pass, and the call returns at once.
    void Request(const VideoStreamSettings &s);

    // The reader thread.
    void ReaderStarted();
    bool Waiting() const { return m_waiting.load(std::memory_order_acquire); }
    // Applies every waiting change in the order they came.
    void ApplyWaiting();
    // Applies what still waits; callers from now on apply their own.
    void ReaderEnded();

private:
    void ApplyWaitingLocked();

    Apply m_apply;
    std::mutex m_lock;
    std::condition_variable m_applied;
    std::deque<VideoStreamSettings> m_queue;
    uint64_t m_queued = 0; // changes handed over so far
    uint64_t m_done = 0;   // of those, applied
    bool m_reader = false;
    std::thread::id m_readerId;
    std::atomic<bool> m_waiting{false};
};
