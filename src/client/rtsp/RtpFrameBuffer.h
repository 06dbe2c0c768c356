#pragma once

#include "platform/jthread/jmutex.h"

#include <cstdint>

// The frame a video session is rebuilding: kHeaderSpace bytes kept free for
// the 36-byte kuvo_frame_hdr, then the frame data. Grows in steps up to
// kMaxFrame; a request past that (or a failed allocation) asks for a reset.
// The buffer is allocated and freed under the session's lock, which the
// session's destructor and the parameter-set store take too.
class RtpFrameBuffer
{
public:
    static constexpr int kHeaderSpace = 36;
    static constexpr int kInitialCapacity = 8192;
    static constexpr int kGrowStep = 8192;
    static constexpr int kMaxFrame = 0x200000;

    explicit RtpFrameBuffer(jthread::JMutex &lock);
    ~RtpFrameBuffer();
    RtpFrameBuffer(const RtpFrameBuffer &) = delete;
    RtpFrameBuffer &operator=(const RtpFrameBuffer &) = delete;

    // Room for add more bytes of data: 0, or -1 with a reset requested.
    int Room(int add);
    int RoomLocked(int add);
    // Callers made room first.
    void Append(const uint8_t *data, int len);
    void AppendStartCode();
    // The frame data behind the header space.
    uint8_t *Data() const { return frame + kHeaderSpace; }
    // Frees the buffer; the caller holds the lock.
    void FreeLocked();
    // Takes the buffer away from the session (its receiver frees it).
    uint8_t *Release();

    jthread::JMutex &lock;
    uint8_t *frame = nullptr;
    int len = 0; // bytes of frame data
    int capacity = 0;
    bool resetRequest = false;
    // Frames numbered across the session's formats.
    uint32_t counter = 0;
};
