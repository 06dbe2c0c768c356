#pragma once

#include "AppFrameBuilder.h"
#include "RTPSession.h"
#include "SessionSink.h"

#include <cstdint>

// The application (metadata) medium of an RTSP client: its payloads joined
// up to the marker into frames of type 32.
class CAppRtpSession : public jrtplib::RTPSession
{
public:
    static constexpr int kInitialCapacity = 8192;

    CAppRtpSession();
    ~CAppRtpSession() override;

    int DealRecvPacket(const uint8_t *packet, int length) override;
    // Send and, on success, receive payload type.
    int SetPayloadType(uint8_t pt);
    void SetSink(void *owner, SessionSink sink, void *user);
    int PayloadType() const { return m_recvPayloadType; }

private:
    int m_recvPayloadType = 96;
    SinkTarget m_sink;
    AppFrameBuilder m_builder{kInitialCapacity, true};
};
