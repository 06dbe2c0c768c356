/*
 * Keeps one malloc'd block in which a frame is put together behind its header space. Callers first
 * ask for room and then append, because appending checks no capacity. Room and Release take the
 * session's lock themselves, while RoomLocked and FreeLocked rely on the caller holding it. After
 * Release the block is the caller's, and the next request for room allocates a new one.
 */
#include "RtpFrameBuffer.h"

#include "rtsp_log.h"

#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

static const uint8_t kStartCode[4] = {0, 0, 0, 1};

RtpFrameBuffer::RtpFrameBuffer(JMutex &sessionLock) : lock(sessionLock)
{
    frame = static_cast<uint8_t *>(malloc(kInitialCapacity));
    capacity = frame ? kInitialCapacity : 0;
}

RtpFrameBuffer::~RtpFrameBuffer()
{
    JLocker<JMutex> l(lock);
    free(frame);
    frame = nullptr;
}

int RtpFrameBuffer::Room(int add)
{
    JLocker<JMutex> l(lock);
    return RoomLocked(add);
}

int RtpFrameBuffer::RoomLocked(int add)
{
    if (!frame) {
        frame = static_cast<uint8_t *>(malloc(kInitialCapacity));
        if (!frame) {
            rtsp_log("Memory malloc failed\n");
            capacity = 0;
            resetRequest = true;
            return -1;
        }
        capacity = kInitialCapacity;
    }
    int64_t need = static_cast<int64_t>(len) + add + kHeaderSpace + 8;
    if (add < 0 || need > kMaxFrame) {
        resetRequest = true;
        return -1;
    }
    if (need <= capacity)
        return 0;
    // Rounds the shortfall up to whole steps: len 8000 and add 500 need 8544 bytes, 352 over 8192,
    // so the capacity becomes 16384.
    int64_t cap = capacity + (need - capacity + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (cap > kMaxFrame) {
        resetRequest = true;
        return -1;
    }
    uint8_t *grown = static_cast<uint8_t *>(realloc(frame, static_cast<size_t>(cap)));
    // A failed realloc leaves the old block valid and still owned here.
    if (!grown) {
        resetRequest = true;
        return -1;
    }
    frame = grown;
    capacity = static_cast<int>(cap);
    return 0;
}

void RtpFrameBuffer::Append(const uint8_t *data, int n)
{
    if (n <= 0)
        return;
    memcpy(frame + kHeaderSpace + len, data, static_cast<size_t>(n));
    len += n;
}

void RtpFrameBuffer::AppendStartCode()
{
    Append(kStartCode, 4);
}

void RtpFrameBuffer::FreeLocked()
{
    free(frame);
    frame = nullptr;
    len = 0;
    capacity = 0;
}

// len stays as it was; HandOverFrame sets it to 0 after the release.
uint8_t *RtpFrameBuffer::Release()
{
    JLocker<JMutex> l(lock);
    uint8_t *data = frame;
    frame = nullptr;
    capacity = 0;
    return data;
}
