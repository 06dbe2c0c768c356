#pragma once

#include "log_limiter.h"

#include <client/common/kuvo_frame_hdr.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// Carries whole frames (header and payload) from one producer thread to one
// consumer thread. The producer never allocates and never waits for the
// consumer: a frame that does not fit is dropped. When the ring is nearly
// full, the consumer skips ahead to the newest rule frame so the rules it
// shows stay current.
//
// Consumer order: fetch, use the frame, release; one frame out at a time.
class FrameRingBuffer
{
public:
    explicit FrameRingBuffer(uint32_t capacity);
    ~FrameRingBuffer();
    FrameRingBuffer(const FrameRingBuffer &) = delete;
    FrameRingBuffer &operator=(const FrameRingBuffer &) = delete;

    bool init();
    void deinit();

    // Producer side.
    void push(const kuvo_frame_hdr *frame);

    // Consumer side. The frame stays valid until release.
    const kuvo_frame_hdr *fetch();
    void release(const kuvo_frame_hdr *frame);

    // The header of a stored frame, also when it wraps around the ring's end.
    kuvo_frame_hdr peekHeader(const kuvo_frame_hdr *frame) const;

private:
    kuvo_frame_hdr peekHeaderLocked(const uint8_t *frame) const;
    size_t freeSpaceLocked() const;
    static size_t storedSize(const kuvo_frame_hdr &header);

    mutable std::mutex mMutex;
    bool mStarted = false;
    uint8_t *mBuffer = nullptr;
    const uint32_t mCapacity;
    int mReadPos = 0;
    int mWritePos = 0;
    std::deque<uint8_t *> mFrames;
    int mFetchCnt = 0;
    // The contiguous copy handed out for a frame that wraps; null otherwise.
    uint8_t *mCopy = nullptr;
    // Drops come with every frame of a stalled consumer.
    log_limiter mPushDropLog;
    log_limiter mFetchDropLog;
};
