// The video session's other payloads: the hand-over of a built frame, the
// recorder's combined stream (KuvoComb), application data and G.711.
#include "CH264RtpSession.h"

#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

void CH264RtpSession::DeliverBuilt(int code, int frameType, uint32_t rtpTs, bool hasTime,
                                   uint32_t sec, uint32_t usec, int codec, int byte29)
{
    // The frame counter goes out as it stands; for JPEG, JpegStart has already raised it.
    HandOverFrame(code, frameType, rtpTs, hasTime, sec, usec, codec, m_frameCounter, byte29);
}

int CH264RtpSession::DealOther(const uint8_t *packet, int length)
{
    switch (StreamType()) {
    case 9:
        return DealRecvPSPacket(packet, length);
    case 20:
        return DealRecvMetadata(packet, length);
    default:
        return DealRecvAudio(packet, length);
    }
}

int CH264RtpSession::DealRecvKuvoCombPacket(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (CheckPayload(h) != 0)
        return -1;
    int flags = 0, stream = 0, channel = 0;
    // The header extension carries flags, stream and a little-endian channel: bytes 0x34 0x12 give
    // channel 0x1234. Without it the flags stay 0 and the packet counts as a middle piece.
    if (h.has_extension && h.ext_profile == 0xC4DB && h.ext_len >= 16) {
        flags = h.ext_data[0];
        stream = h.ext_data[1];
        channel = h.ext_data[2] | h.ext_data[3] << 8;
    }
    bool first = (flags & 0x40) != 0;
    bool last = (flags & 0x80) != 0;
    // NoteLoss stands on the left so that it runs for first pieces too. A loss breaks only a frame
    // already begun, not one that begins here.
    if (NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n") && !first) {
        m_combInProgress = false;
        Reset();
        return -1;
    }
    if (first) {
        m_dataLen = 0;
        m_combInProgress = true;
    }
    // Pieces that arrive before a first piece are passed over without an error.
    if (!m_combInProgress)
        return 0;
    // The pieces are joined from the buffer's first byte: the frame carries
    // its own header.
    if (Room(h.payload_len) != 0) {
        m_combInProgress = false;
        return -1;
    }
    memcpy(m_frame + m_dataLen, h.payload, static_cast<size_t>(h.payload_len));
    m_dataLen += h.payload_len;
    if (!last)
        return 0;
    m_combInProgress = false;
    int own = OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = m_frame;
    int joined = m_dataLen;
    // In this mode the buffer itself changes hands. The session lets go of the pointer under the
    // lock, so the next frame cannot be written over the one given away.
    if (own) {
        JLocker<JMutex> l(m_lock);
        m_frame = nullptr;
        m_capacity = 0;
    }
    m_dataLen = 0;
    // Channels reach 65535: the shift runs unsigned so it may set the top bit.
    uint32_t info = static_cast<uint32_t>(channel) << 16 | static_cast<uint32_t>(stream) << 8 |
                    static_cast<uint32_t>(own);
    // Channel 2 and stream 1 make info 0x00020100, combined with the ownership flag. When the
    // buffer was detached but there is no sink to take it, it is freed here.
    if (m_sink)
        m_sink(m_owner, SESSION_EVENT_FRAME, 8, static_cast<int>(info), 33, data, joined, m_user);
    else if (own)
        free(data);
    return 1;
}

int CH264RtpSession::DealRecvMetadata(const uint8_t *packet, int length)
{
    // The top bit of this byte is the RTP marker, so it is masked off before the type is compared.
    if ((packet[1] & 0x7f) == m_recvPayloadType)
        UpdateReceiveStats(packet, length);
    return m_meta.Take(packet, length, m_recvPayloadType, ClockRate(), OpenFlags(),
                       SinkTarget{m_owner, m_sink, m_user});
}

int CH264RtpSession::DealRecvAudio(const uint8_t *packet, int length)
{
    if (length < 12)
        return -1;
    // 200 to 204 are the RTCP packet types from sender report to APP. They are skipped without an
    // error, before the byte could be read as a marker with payload type 72 to 76.
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    RtpHeader h;
    if (!h.Parse(packet, length) || h.payload_type != m_recvPayloadType)
        return -1;
    // Counted only after the payload type has matched, so foreign packets do not enter the
    // statistics.
    UpdateReceiveStats(packet, length);
    return m_audio.Take(h, StreamType(), ClockRate(), OpenFlags(),
                        SinkTarget{m_owner, m_sink, m_user});
}
