/*
 * Takes the packets of the application medium, counts those of the expected payload type and lets
 * the frame builder join them. SetSink decides where the frames go.
 */
#include "CAppRtpSession.h"

CAppRtpSession::CAppRtpSession()
{
    SetClockRate(90000);
}

CAppRtpSession::~CAppRtpSession() = default;

int CAppRtpSession::SetPayloadType(uint8_t pt)
{
    int r = SetSendPayloadType(pt);
    if (r == 0)
        m_recvPayloadType = pt & 0x7f;
    return r;
}

void CAppRtpSession::SetSink(void *owner, SessionSink sink, void *user)
{
    m_sink = SinkTarget{owner, sink, user};
}

int CAppRtpSession::DealRecvPacket(const uint8_t *packet, int length)
{
    // A shorter packet cannot hold the fixed RTP header of 12 bytes.
    if (!packet || length < 12 || (packet[0] >> 6) != 2)
        return 0;
    if ((packet[1] & 0x7f) == m_recvPayloadType)
        UpdateReceiveStats(packet, length);
    return m_builder.Take(packet, length, m_recvPayloadType, ClockRate(), OpenFlags(), m_sink);
}
