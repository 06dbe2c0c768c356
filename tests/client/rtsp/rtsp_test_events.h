/*
 * Collects what a client reports through its callback, so that a test thread can wait for it.
 * Callback gets the object back from its context pointer, sorts each report into events, frames or
 * a count of size notices under the mutex, and wakes the waiters. The lists are not cleared here,
 * so the waits also count what came before they were called.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a client's RtspCallback saw: events and frames, from the client thread.
struct RtspTestEvents
{
    struct Frame
    {
        int code;
        int value;
        std::vector<uint8_t> bytes;
    };

    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<int, int>> events; // code, value
    std::vector<Frame> frames;
    bool keepFrames = true;
    int sizeNotices = 0;

    static int Callback(int handle, int type, int code, int value, void *data, int len,
                        void *context)
    {
        auto *self = static_cast<RtspTestEvents *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Type 2 is an event and type 0 a frame, except for value 14. Other types are not stored
        // but still wake the waiters.
        if (type == 2) {
            self->events.emplace_back(code, value);
        } else if (type == 0 && value == 14) {
            ++self->sizeNotices; // picture size, not a frame
        } else if (type == 0) {
            Frame f{code, value, {}};
            // The bytes are copied, so a stored frame does not depend on the caller's buffer. With
            // keepFrames off the frame is still counted, just without its bytes, and WaitFrames
            // works as before.
            if (self->keepFrames && data && len > 0)
                f.bytes.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + len);
            self->frames.push_back(std::move(f));
        }
        self->cond.notify_all();
        return 0;
    }

    // The value of the first event of that code, or -1 when none came in time.
    int WaitEvent(int code, int timeout_ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        int value = -1;
        cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            // Scans from the start at each wake-up, so with several events of one code the oldest
            // gives the value.
            for (auto &e : events) {
                if (e.first == code) {
                    value = e.second;
                    return true;
                }
            }
            return false;
        });
        return value;
    }

    bool WaitFrames(size_t n, int timeout_ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return frames.size() >= n; });
    }
};

// Polls cond every 10 ms until it holds or timeout_ms passed.
inline bool testing_wait(const std::function<bool()> &cond, int timeout_ms = 10000)
{
    // cond runs without a lock, so it must take the mutex itself if it reads shared fields. It is
    // checked before the clock, hence at least once even with a timeout of 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
