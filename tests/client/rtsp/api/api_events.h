#pragma once

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

// What one handle's callbacks saw, in any of the three styles. The frame
// header's fields are read where a frame carries one.
struct ApiEvents
{
    struct Event
    {
        int code;
        int value;
    };
    struct Frame
    {
        int kind;
        int info;
        uint32_t startCode;
        uint32_t frameType;
        uint32_t frameNo;
        int len;
        std::vector<uint8_t> bytes; // when keepBytes
    };

    // Handles closed when the record goes, so that no callback outlives it
    // when a test ends early.
    std::vector<int> owned;
    ~ApiEvents()
    {
        for (int h : owned)
            Kuvo_RTSPClient_Close(h);
    }
    int Own(int handle)
    {
        owned.push_back(handle);
        return handle;
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Event> events;
    std::vector<Frame> frames;
    bool keepBytes = false;
    // Event codes whose veto byte the callback sets.
    std::atomic<unsigned> vetoMask{0};
    // Runs inside the callback for each event (on the calling thread).
    std::function<void(int code, int value)> onEvent;

    void AddEvent(int code, int value, RtspEvent *ev)
    {
        if (ev && (vetoMask & (1u << code)))
            ev->veto = 1;
        // The test's own action runs before a waiter can see the event, so
        // what it did is done when the wait returns.
        if (onEvent)
            onEvent(code, value);
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back({code, value});
        }
        cond.notify_all();
    }

    void AddFrame(int kind, int info, const void *data, int len)
    {
        Frame f{kind, info, 0, 0, 0, len, {}};
        if (data && len >= 36) {
            const uint32_t *h = static_cast<const uint32_t *>(data);
            f.startCode = h[0];
            f.frameType = h[1];
            f.frameNo = h[2];
        }
        if (keepBytes && data && len > 0)
            f.bytes.assign(static_cast<const uint8_t *>(data),
                           static_cast<const uint8_t *>(data) + len);
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(std::move(f));
        cond.notify_all();
    }

    static int Plain(int, int type, int code, int value, void *data, int len, void *context)
    {
        auto *self = static_cast<ApiEvents *>(context);
        if (type == 2)
            self->AddEvent(code, value, nullptr);
        else if (type == 0)
            self->AddFrame(value == 14 ? 1 : value == 8 ? 3 : 2, 0, data, len);
        return 0;
    }

    static int Ex(int, int kind, void *data, int len, void *context)
    {
        auto *self = static_cast<ApiEvents *>(context);
        if (kind == 0) {
            auto *ev = static_cast<RtspEvent *>(data);
            self->AddEvent(ev->code, ev->value, ev);
        } else {
            self->AddFrame(kind, 0, data, len);
        }
        return 0;
    }

    static int V2(int, int kind, int info, void *data, int len, void *context)
    {
        auto *self = static_cast<ApiEvents *>(context);
        if (kind == 0) {
            auto *ev = static_cast<RtspEvent *>(data);
            self->AddEvent(ev->code, ev->value, ev);
            return 0;
        }
        self->AddFrame(kind, info, data, len);
        if (info & 1)
            Kuvo_RTSPClient_Free(data);
        return 0;
    }

    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto &e : events)
            n += e.code == code;
        return n;
    }

    // The value of the n-th event (1-based) of that code, or -1 when none
    // came in time.
    int WaitEvent(int code, int timeoutMs, int n = 1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        int value = -1;
        cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int seen = 0;
            for (const auto &e : events) {
                if (e.code == code && ++seen == n) {
                    value = e.value;
                    return true;
                }
            }
            return false;
        });
        return value;
    }

    // True once n frames of that frame type arrived (0: any video frame).
    bool WaitVideo(size_t n, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return VideoCountLocked() >= n; });
    }

    size_t VideoCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return VideoCountLocked();
    }

private:
    size_t VideoCountLocked() const
    {
        size_t n = 0;
        for (const auto &f : frames)
            n += f.kind == 2 && (f.frameType == 1 || f.frameType == 9 || f.frameType == 15);
        return n;
    }
};
