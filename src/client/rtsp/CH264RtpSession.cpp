/*
 * Receives video packets and hands each to the depacketiser for the session's stream type.
 * Depacketisers are created on demand and share m_ctx, which holds the sink, payload type, frame
 * buffer and parameter sets. Depending on the handler, the session first checks the payload type,
 * carries out a pending reset and counts the packet, or it passes the packet on at once.
 */
#include "CH264RtpSession.h"

#include "H264Depacketiser.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

using jthread::JLocker;
using jthread::JMutex;

CH264RtpSession::CH264RtpSession() : m_ctx(*this, m_lock)
{
    SetClockRate(90000);
}

CH264RtpSession::~CH264RtpSession() = default;

void CH264RtpSession::SetSink(void *owner, SessionSink sink, void *user)
{
    m_ctx.sink = SinkTarget{owner, sink, user};
}

int CH264RtpSession::SetPayloadType(uint8_t pt)
{
    // The receive type is stored even when the send side refuses the type.
    m_ctx.payloadType = pt & 0x7f;
    return SetSendPayloadType(pt);
}

bool CH264RtpSession::MultiSliceMode() const
{
    // The handler's address tells the concrete class, which is what allows the cast.
    for (const Created &c : m_depacketisers)
        if (c.handler == &kH264DepacketiserHandler)
            return static_cast<const H264Depacketiser *>(c.depacketiser.get())->MultiSlice();
    return false;
}

RtpDepacketiser *CH264RtpSession::Depacketiser(const RtpDepacketiserHandler &handler)
{
    for (const Created &c : m_depacketisers)
        if (c.handler == &handler)
            return c.depacketiser.get();
    // The list owns the objects through pointers, so a returned one stays valid when the list
    // grows.
    m_depacketisers.push_back(Created{&handler, handler.create(m_ctx)});
    return m_depacketisers.back().depacketiser.get();
}

int CH264RtpSession::DealRecvPacket(const uint8_t *packet, int length)
{
    if (!packet || length < 2 || (packet[0] >> 6) != 2)
        return 0;
    const RtpDepacketiserHandler &handler = FindDepacketiser(StreamType());
    RtpDepacketiser *d = Depacketiser(handler);
    if (!handler.sessionChecks)
        return d->Deal(packet, length);
    int pt = packet[1] & 0x7f;
    // A packet of a foreign type also ends the frame being built.
    if (pt != m_ctx.payloadType) {
        {
            JLocker<JMutex> l(m_lock);
            m_ctx.frame.FreeLocked();
        }
        d->Reset(false);
        rtsp_log("[%s.%d]invalid Video Payloadtype = %d  [%d]\n", "CH264RtpSession::DealRecvPacket",
                 __LINE__, pt, m_ctx.payloadType);
        m_ctx.sink.Report(SESSION_EVENT_ERROR, SESSION_ERROR_PAYLOAD_TYPE, 0, pt, nullptr, 0);
        return 0;
    }
    // A reset asked for earlier is carried out here, before this packet can join the old data.
    if (m_ctx.frame.resetRequest) {
        {
            JLocker<JMutex> l(m_lock);
            m_ctx.frame.FreeLocked();
        }
        m_ctx.frame.resetRequest = false;
        d->Reset(true);
    }
    UpdateReceiveStats(packet, length);
    if (packet[1] >= 200 && packet[1] <= 204) // RTCP
        return 0;
    return d->Deal(packet, length);
}
