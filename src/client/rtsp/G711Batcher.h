#pragma once

#include "SinkTarget.h"
#include "platform/jthread/jmutex.h"

#include <cstdint>

struct RtpHeader;

// Received audio as 356-byte frames (36-byte header + 320 bytes, 40 ms of
// G.711 at 8000 Hz) handed over eight at a time (2848 bytes); other audio
// stream types go out one packet per frame.
class G711Batcher
{
public:
    static constexpr int kHeaderSpace = 36;
    static constexpr int kBlock = 320;
    static constexpr int kFrame = kHeaderSpace + kBlock;
    static constexpr int kBatchFrames = 8;
    static constexpr int kMaxPayload = 2864;

    G711Batcher() = default;
    ~G711Batcher();
    G711Batcher(const G711Batcher &) = delete;
    G711Batcher &operator=(const G711Batcher &) = delete;

    // One packet whose payload type was checked: 1 a batch or frame came
    // out, 0 taken, -1 refused.
    int Take(const RtpHeader &h, int streamType, int clockRate, int openFlags,
             const SinkTarget &sink);
    int FramesInBatch() const { return m_frames; }

private:
    bool Allocate();
    void WriteHeader(uint8_t *at, int streamType, int frameLen, bool replay, uint32_t sec,
                     uint32_t usec, uint32_t ts, int clockRate);
    int Hand(int streamType, int length, int openFlags, const SinkTarget &sink);

    uint8_t *m_batch = nullptr;
    int m_frames = 0; // complete frames in the batch
    int m_fill = 0;   // bytes of the frame being built
    uint32_t m_samples = 0;
    uint32_t m_counter = 0;
    uint16_t m_lastSeq = 0;
    bool m_lastSeqSet = false;
    jthread::JMutex m_lock;
};
