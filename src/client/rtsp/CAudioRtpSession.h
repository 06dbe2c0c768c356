#pragma once

#include "G711Batcher.h"
#include "RTPSession.h"
#include "SessionSink.h"

#include <cstdint>

// The audio medium of an RTSP client and the talk back channel: received
// G.711 in batches of eight 40 ms frames, sent G.711 one block per packet.
class CAudioRtpSession : public jrtplib::RTPSession
{
public:
    CAudioRtpSession();
    ~CAudioRtpSession() override;

    int DealRecvPacket(const uint8_t *packet, int length) override;
    int SetPayloadType(uint8_t pt);
    void SetSink(void *owner, SessionSink sink, void *user);
    int PayloadType() const { return m_recvPayloadType; }

    // Control 20: data cut into packets of at most MaxPayload bytes whose
    // timestamps advance by one per byte; 0 or -1.
    int SendAudio(const uint8_t *data, int length, uint32_t timestamp, uint32_t timeSec,
                  uint32_t timeUsec, int flags);
    uint32_t SendTimestamp() const { return m_sendTs; }

private:
    int m_recvPayloadType = -1;
    SinkTarget m_sink;
    G711Batcher m_batcher;
    uint32_t m_sendTs = 0;
};
