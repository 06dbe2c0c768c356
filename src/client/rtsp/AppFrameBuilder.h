#pragma once

#include "SinkTarget.h"
#include "platform/jthread/jmutex.h"

#include <cstdint>

// Application (metadata) data: the payloads of packets up to the one with the
// marker are joined into one frame behind a 36-byte header (start code
// 0xAD010000, frame type 32) and reported with code 20.
class AppFrameBuilder
{
public:
    static constexpr int kHeaderSpace = 36;
    static constexpr int kMaxFrame = 0x100000;

    // The buffer grows in steps of `step` bytes; it is allocated at once or
    // at the first packet.
    AppFrameBuilder(int step, bool allocateNow);
    ~AppFrameBuilder();
    AppFrameBuilder(const AppFrameBuilder &) = delete;
    AppFrameBuilder &operator=(const AppFrameBuilder &) = delete;

    // One packet of the given payload type: 1 a frame came out, 0 taken or
    // ignored, -1 refused (the frame being built is then lost).
    int Take(const uint8_t *packet, int length, int payloadType, int clockRate, int openFlags,
             const SinkTarget &sink);
    int DataLength() const { return m_dataLen; }

private:
    int Room(int add);
    void FreeLocked();

    int m_step;
    uint8_t *m_frame = nullptr;
    int m_dataLen = 0;
    int m_capacity = 0;
    uint16_t m_lastSeq = 0;
    bool m_lastSeqSet = false;
    bool m_lastMarker = false;
    uint32_t m_counter = 0;
    bool m_resetRequest = false;
    jthread::JMutex m_lock;
};
