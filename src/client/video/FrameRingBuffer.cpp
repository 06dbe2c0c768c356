/*
 * Stores frames back to back in one malloc'd block and lends them out one at a time, with a single
 * mutex guarding the buffer, the positions and the queue. push copies a frame in at mWritePos and
 * queues its start address; fetch lends a queued frame, as a pointer into the ring or as a joined
 * copy when it wraps; release moves mReadPos past it. Nothing is stored until init has succeeded,
 * and a lent frame must be back before the next fetch or deinit.
 */
#include "FrameRingBuffer.h"

#include <client/common/process_end.h>

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

FrameRingBuffer::FrameRingBuffer(uint32_t capacity) : mCapacity(capacity) {}

FrameRingBuffer::~FrameRingBuffer()
{
    deinit();
}

bool FrameRingBuffer::init()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A second init keeps the running ring and the frames stored in it.
    if (mStarted)
        return true;
    LUMI_ASSERT(mFetchCnt == 0 && mReadPos == 0 && mWritePos == 0);
    LUMI_ASSERT(mBuffer == NULL);
    mBuffer = static_cast<uint8_t *>(std::malloc(mCapacity));
    // On failure mStarted stays false, so push and fetch do nothing and init can be tried again.
    if (!mBuffer) {
        qCritical("Malloc %d failed.", int(mCapacity));
        return false;
    }
    mFrames.clear();
    mStarted = true;
    return true;
}

void FrameRingBuffer::deinit()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mStarted)
        return;
    // Freeing the ring under a lent frame would leave the consumer with a dangling pointer; frames
    // that are merely queued are discarded.
    LUMI_ASSERT(mFetchCnt == 0);
    std::free(mBuffer);
    mBuffer = nullptr;
    mReadPos = 0;
    mWritePos = 0;
    mStarted = false;
    mFrames.clear();
}

size_t FrameRingBuffer::storedSize(const kuvo_frame_hdr &header)
{
    // In 64 bits: a length near 4 GiB must not wrap to a small size.
    return size_t(header.frame_len) + KUVO_FRAME_HDR_SIZE;
}

// Equal positions mean an empty ring and give the whole capacity. With capacity 1000, read 300 and
// write 900 the result is 1000 - 900 + 300 = 400; with write at 136 it is 300 - 136 = 164.
size_t FrameRingBuffer::freeSpaceLocked() const
{
    if (mWritePos < mReadPos)
        return size_t(mReadPos - mWritePos);
    return size_t(mCapacity) - size_t(mWritePos) + size_t(mReadPos);
}

void FrameRingBuffer::push(const kuvo_frame_hdr *frame)
{
    if (!frame) {
        qCritical("Invalid param.");
        return;
    }
    if (frame->start_code != KUVO_FRAME_STARTCODE) {
        qCritical("Invalid start code %#x.", frame->start_code);
        return;
    }

    std::lock_guard<std::mutex> lock(mMutex);
    if (!mStarted)
        return;

    const size_t n = storedSize(*frame);
    const size_t left = freeSpaceLocked();
    // Strictly below: the write position must not reach the read position
    // while frames are stored, or a full ring would look empty.
    if (n >= left) {
        int skipped = 0;
        // The limiter only decides whether the drop is logged; the frame is dropped either way.
        if (!mPushDropLog.allow(&skipped))
            return;
        const std::string more = log_limiter::skippedNote(skipped);
        if (mWritePos < mReadPos) {
            qCritical("mReadPos %d, mWritePos %d, mFrames.size() %d.", mReadPos, mWritePos,
                      int(mFrames.size()));
            qCritical("dataSize[%zu] > leftSize[%zu], drop frame!.%s", n, left, more.c_str());
        } else {
            qCritical("dataSize[%zu] > leftSize[%zu], mWritePos[%d] mReadPos[%d] mFrames.size() "
                      "%d drop frame!%s",
                      n, left, mWritePos, mReadPos, int(mFrames.size()), more.c_str());
        }
        return;
    }

    const uint8_t *src = reinterpret_cast<const uint8_t *>(frame);
    mFrames.push_back(mBuffer + mWritePos);
    // With capacity 1000 and write at 900, a 236-byte frame puts 100 bytes at the end and 136 at
    // the start, and mWritePos becomes 136.
    const size_t tail = size_t(mCapacity) - size_t(mWritePos);
    if (n <= tail) {
        std::memcpy(mBuffer + mWritePos, src, n);
    } else {
        std::memcpy(mBuffer + mWritePos, src, tail);
        std::memcpy(mBuffer, src + tail, n - tail);
    }
    mWritePos = int((size_t(mWritePos) + n) % mCapacity);
}

kuvo_frame_hdr FrameRingBuffer::peekHeader(const kuvo_frame_hdr *frame) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return peekHeaderLocked(reinterpret_cast<const uint8_t *>(frame));
}

// The caller holds mMutex, which is not recursive, so fetch and release must use this and not
// peekHeader. The header is copied out because its bytes may be split across the ring's end; a
// pointer outside the ring is read as contiguous.
kuvo_frame_hdr FrameRingBuffer::peekHeaderLocked(const uint8_t *frame) const
{
    LUMI_ASSERT(frame != NULL);
    kuvo_frame_hdr header;
    const bool inRing = mBuffer && frame >= mBuffer && frame < mBuffer + mCapacity;
    const size_t tail = inRing ? size_t(mBuffer + mCapacity - frame) : sizeof header;
    if (tail >= sizeof header) {
        std::memcpy(&header, frame, sizeof header);
    } else {
        std::memcpy(&header, frame, tail);
        std::memcpy(reinterpret_cast<uint8_t *>(&header) + tail, mBuffer, sizeof header - tail);
    }
    LUMI_ASSERT(header.start_code == KUVO_FRAME_STARTCODE);
    return header;
}

const kuvo_frame_hdr *FrameRingBuffer::fetch()
{
    std::lock_guard<std::mutex> lock(mMutex);
    LUMI_ASSERT(mFetchCnt == 0);
    if (!mStarted || mFrames.empty())
        return nullptr;

    const size_t left = freeSpaceLocked();
    auto chosen = mFrames.begin();
    // With capacity 1000 the skipping starts below 50 free bytes. The search runs from the newest
    // frame back; if there is no rule frame, chosen stays the oldest and the erase removes
    // nothing.
    if (left < mCapacity / 20) {
        int skipped = 0;
        if (mFetchDropLog.allow(&skipped))
            qWarning("leftSize %zu, drop frame.%s", left,
                     log_limiter::skippedNote(skipped).c_str());
        for (auto it = mFrames.end(); it != mFrames.begin();) {
            --it;
            if (peekHeaderLocked(*it).frame_type == KUVO_FRAME_SMART_RULE) {
                chosen = it;
                break;
            }
        }
        // The skipped frames' bytes are given back when the chosen one is
        // released: it becomes the front entry.
        chosen = mFrames.erase(mFrames.begin(), chosen);
    }

    uint8_t *frame = *chosen;
    const size_t n = storedSize(peekHeaderLocked(frame));
    const size_t tail = size_t(mBuffer + mCapacity - frame);
    if (n > tail) {
        uint8_t *copy = static_cast<uint8_t *>(std::malloc(n));
        // The frame stays queued and mFetchCnt stays 0, so a later fetch can try it again.
        if (!copy)
            return nullptr;
        std::memcpy(copy, frame, tail);
        std::memcpy(copy + tail, mBuffer, n - tail);
        mCopy = copy;
        frame = copy;
    }
    mFetchCnt = 1;
    return reinterpret_cast<const kuvo_frame_hdr *>(frame);
}

void FrameRingBuffer::release(const kuvo_frame_hdr *frame)
{
    if (!frame)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mStarted) {
        LUMI_ASSERT(mFetchCnt == 0);
        return;
    }
    LUMI_ASSERT(mFetchCnt == 1);
    LUMI_ASSERT(!mFrames.empty());

    const uint8_t *given = reinterpret_cast<const uint8_t *>(frame);
    uint8_t *front = mFrames.front();
    if (given != front) {
        // Only the copy made by fetch may stand for the front frame; freeing
        // any other pointer would corrupt the heap.
        LUMI_ASSERT(given == mCopy);
        qDebug("frame[%p] mFrames.front()[%p] start_code[%#x] frame_no[%u] frame_type[%#x] "
               "frame_len[%u].",
               static_cast<const void *>(frame), static_cast<void *>(front), frame->start_code,
               frame->frame_no, frame->frame_type, frame->frame_len);
    }
    std::free(mCopy);
    mCopy = nullptr;
    // The size comes from the frame in the ring, as the copy is already freed. Counting from the
    // front's own address also frees skipped frames: read at 100, front at 600 and n 236 give 836.
    const size_t n = storedSize(peekHeaderLocked(front));
    mReadPos = int((size_t(front - mBuffer) + n) % mCapacity);
    mFrames.pop_front();
    mFetchCnt = 0;
}
