/*
 * Passes received audio packets to the batcher and cuts outgoing audio into packets. Nothing is
 * received until SetPayloadType has succeeded, since the initial type of -1 matches no packet.
 */
#include "CAudioRtpSession.h"

#include "RtpHeader.h"

CAudioRtpSession::CAudioRtpSession()
{
    SetClockRate(8000);
}

CAudioRtpSession::~CAudioRtpSession() = default;

int CAudioRtpSession::SetPayloadType(uint8_t pt)
{
    int r = SetSendPayloadType(pt);
    if (r == 0)
        m_recvPayloadType = pt & 0x7f;
    return r;
}

void CAudioRtpSession::SetSink(void *owner, SessionSink sink, void *user)
{
    m_sink = SinkTarget{owner, sink, user};
}

int CAudioRtpSession::DealRecvPacket(const uint8_t *packet, int length)
{
    if (!packet || length < 12)
        return -1;
    // RTCP is sorted out first: parsed as RTP, 200 to 204 would read as a marker with payload
    // types 72 to 76.
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (h.payload_type != m_recvPayloadType)
        return -1;
    UpdateReceiveStats(packet, length);
    return m_batcher.Take(h, StreamType(), ClockRate(), OpenFlags(), m_sink);
}

int CAudioRtpSession::SendAudio(const uint8_t *data, int length, uint32_t timestamp, uint32_t,
                                uint32_t, int flags)
{
    if (!data || length <= 0 || HasDestination() == 0)
        return -1;
    // One sample per byte at 8000 Hz.
    m_sendTs = (flags & 1) ? timestamp : m_sendTs + static_cast<uint32_t>(length);
    int m = MaxPayload();
    for (int off = 0; off < length; off += m) {
        // With 1000 bytes and a limit of 400 the pieces are 400, 400 and 200 bytes at timestamp
        // offsets 0, 400 and 800, and the third is flagged as the last.
        int n = length - off < m ? length - off : m;
        if (SendRtpCopy(data + off, n, off + n == length, m_sendTs + static_cast<uint32_t>(off)) !=
            0)
            return -1;
    }
    return 0;
}
