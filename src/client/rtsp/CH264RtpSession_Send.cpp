// The send side of a session: Annex B H.264 (RFC 6184) and H.265 (RFC 7798)
// frames cut into single NAL unit and fragmentation-unit packets, G.711 and
// application data in plain pieces.
#include "CH264RtpSession.h"
#include "h26x_bits.h"
#include "rtsp_defs.h"

#include <algorithm>
#include <cstring>

// True when packets travel interleaved in the RTSP connection on sockets the caller supplied; they
// then go through the TCP queue.
bool CH264RtpSession::CallerTcp() const
{
    return CallerSockets() && GetMode() == ModeInterleaved;
}

// Sends prefix and payload as one RTP packet by one of three ways: the TCP queue, the RTP batch,
// or a copy into PayloadBuffer() that is sent at once. On caller TCP the queue argument has no
// effect.
int CH264RtpSession::SendPiece(const uint8_t *payload, int length, const uint8_t *prefix,
                               int prefixLength, bool marker, uint32_t timestamp, bool queue)
{
    if (CallerTcp())
        return QueueTcp(TcpChannel(0), payload, length, prefix, prefixLength, marker, timestamp,
                        false);
    if (queue)
        return QueueRtp(payload, length, prefix, prefixLength, marker, timestamp);
    if (prefixLength + length > MaxPayload())
        return -1;
    uint8_t *out = PayloadBuffer();
    if (prefixLength > 0)
        memcpy(out, prefix, static_cast<size_t>(prefixLength));
    if (length > 0)
        memcpy(out + prefixLength, payload, static_cast<size_t>(length));
    return SendRtp(prefixLength + length, marker, timestamp);
}

// Sets m_sendTs for the coming frame. The caller's timestamp wins when flagged; otherwise the
// clock advances by the time passed since the previous frame. At 90000 Hz perMs is 90, so 33 ms
// add 2970.
void CH264RtpSession::AdvanceSendTime(uint32_t timestamp, uint32_t timeSec, uint32_t timeUsec,
                                      int flags, bool video)
{
    uint64_t t = static_cast<uint64_t>(timeSec) * 1000u + timeUsec / 1000u;
    uint32_t perMs = static_cast<uint32_t>(ClockRate() / 1000);
    // The first video frame starts the clock at 0 when no timestamp is given.
    if (video && !m_sendStarted) {
        m_sendStarted = true;
        m_sendTs = (flags & SEND_USE_TIMESTAMP) ? timestamp : 0;
    } else if (flags & SEND_USE_TIMESTAMP) {
        m_sendTs = timestamp;
    } else if (m_prevSendSet && t >= m_prevSendMs) {
        m_sendTs += static_cast<uint32_t>(perMs * (t - m_prevSendMs));
    } else {
        // Without a previous time, or when time ran backwards, a step of 40 ms is assumed, 3600
        // ticks at 90000 Hz.
        m_sendTs += perMs * 40u;
    }
    m_prevSendMs = t;
    m_prevSendSet = true;
}

// Chooses the packetiser by stream type and flushes the queues before returning. The result is the
// packetiser's own; that of the closing flush does not enter it.
int CH264RtpSession::SendFrame(int frameType, const uint8_t *payload, int length,
                               uint32_t timestamp, uint32_t timeSec, uint32_t timeUsec, int flags)
{
    (void)frameType;
    if (!CallerSockets() && HasDestination() == 0)
        return -1;
    // Data left over from earlier frames must leave first; if it cannot, the new frame is refused.
    if (CallerTcp() && FlushTcp() != 0)
        return -1;
    int r;
    switch (StreamType()) {
    case RTSP_STREAM_H264:
    case RTSP_STREAM_H265:
        // The whole frame goes out through SendFramed in addition to the RTP packets, and its
        // result is not used.
        if (flags & SEND_RAW_FIRST)
            SendFramed(payload, length);
        r = StreamType() == RTSP_STREAM_H264
                ? SendH264Frame(payload, length, timestamp, timeSec, timeUsec, flags)
                : SendH265Frame(payload, length, timestamp, timeSec, timeUsec, flags);
        break;
    case RTSP_STREAM_JPEG:
        r = SendJpegFrame(payload, length, timestamp, timeSec, timeUsec, flags);
        break;
    case RTSP_STREAM_PCMA:
    case RTSP_STREAM_PCMU:
        r = SendAudioFrame(payload, length, timestamp, timeSec, timeUsec, flags);
        break;
    case RTSP_STREAM_APPLICATION:
        r = SendAppFrame(payload, length, timestamp, timeSec, timeUsec, flags);
        break;
    default:
        r = -1;
        break;
    }
    // Queued packets point into the caller's frame: none may outlive the call.
    if (!CallerTcp())
        FlushBatch();
    else
        FlushTcp();
    return r;
}

static bool has_start_code(const uint8_t *p, int length)
{
    return (length >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
           (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

// Splits a frame into NAL units and sends each without its start code. The frame must begin with a
// start code, which both callers check, because p[2] is read at once to tell three bytes from
// four.
int CH264RtpSession::SendAnnexB(const uint8_t *p, int length, uint32_t ts, bool h265)
{
    int pos = p[2] == 1 ? 3 : 4;
    bool first = true;
    while (pos < length) {
        int type = h265 ? (p[pos] >> 1) & 0x3f : p[pos] & 0x1f;
        bool slice = h265 ? type <= H265_NAL_VCL_LAST : H264IsSlice(type);
        int end = length, next = length;
        // A frame that begins with a slice is that slice alone.
        if (!(first && slice)) {
            // Stops at 00 00 00 01: end lies before the code and next behind it. When none is
            // found, the unit runs to the end of the frame.
            for (int i = pos; i + 3 < length; ++i) {
                if (p[i + 3] == 1 && p[i + 2] == 0 && p[i + 1] == 0 && p[i] == 0) {
                    end = i;
                    next = i + 4;
                    break;
                }
            }
        }
        first = false;
        int n = end - pos;
        // A final unit of 4 bytes or fewer is not sent.
        if (next >= length && n <= 4)
            break;
        // Two start codes in a row give an empty unit, which is passed over.
        if (n > 0) {
            // Parameter sets are handed to the session on their way out, so it holds the ones the
            // stream uses.
            if (!h265 && type == H264_NAL_SPS)
                SetSps(p + pos, n);
            else if (!h265 && type == H264_NAL_PPS)
                SetPps(p + pos, n);
            int r = h265 ? SendH265Nal(p + pos, n, ts) : SendH264Nal(p + pos, n, ts);
            if (r != 0)
                return r;
        }
        pos = next;
    }
    return 0;
}

int CH264RtpSession::SendH264Frame(const uint8_t *payload, int length, uint32_t timestamp,
                                   uint32_t timeSec, uint32_t timeUsec, int flags)
{
    if (!payload || length <= 0 || !has_start_code(payload, length))
        return -1;
    AdvanceSendTime(timestamp, timeSec, timeUsec, flags, true);
    return SendAnnexB(payload, length, m_sendTs, false);
}

int CH264RtpSession::SendH265Frame(const uint8_t *payload, int length, uint32_t timestamp,
                                   uint32_t timeSec, uint32_t timeUsec, int flags)
{
    if (!payload || length <= 0 || !has_start_code(payload, length))
        return -1;
    AdvanceSendTime(timestamp, timeSec, timeUsec, flags, true);
    return SendAnnexB(payload, length, m_sendTs, true);
}

// Sends a unit whole if it fits one packet, else as FU-A fragments. A whole unit carries the
// marker when it is a slice; parameter sets go without it.
int CH264RtpSession::SendH264Nal(const uint8_t *nal, int length, uint32_t timestamp)
{
    if (!nal || length <= 0)
        return -1;
    int m = MaxPayload();
    int type = nal[0] & 0x1f;
    if (length <= m)
        return SendPiece(nal, length, nullptr, 0, H264IsSlice(type), timestamp, true);
    // The NAL header byte is not sent itself but split over two: 0x65 becomes indicator 0x7C, and
    // its type 5 goes into the FU header. The data therefore starts at nal + 1.
    uint8_t fu[2] = {static_cast<uint8_t>((nal[0] & 0xE0) | H264_NAL_FU_A), 0};
    return SendFragments(nal + 1, length - 1, fu, 2, type, timestamp);
}

// The H.265 counterpart of SendH264Nal, with a two-byte NAL header and three bytes in front of
// each fragment.
int CH264RtpSession::SendH265Nal(const uint8_t *nal, int length, uint32_t timestamp)
{
    if (!nal || length <= 0)
        return -1;
    int m = MaxPayload();
    int type = (nal[0] >> 1) & 0x3f;
    if (length <= m)
        return SendPiece(nal, length, nullptr, 0, type <= H265_NAL_VCL_LAST, timestamp, true);
    if (length < 3)
        return -1;
    // Mask 0x81 keeps the forbidden bit and the top layer bit while the type is replaced: 0x26,
    // type 19, becomes 0x62. The second byte passes unchanged.
    uint8_t fu[3] = {static_cast<uint8_t>((nal[0] & 0x81) | (H265_NAL_FU << 1)), nal[1], 0};
    return SendFragments(nal + 2, length - 2, fu, 3, type, timestamp);
}

// Cuts the unit body into pieces of MaxPayload() less the header. With 3000 bytes and room for
// 1398, the pieces are 1398, 1398 and 204. The callers send units larger than one packet here, so
// there are at least two pieces and the start and end bits never meet in one.
int CH264RtpSession::SendFragments(const uint8_t *data, int left, uint8_t *header, int headerLength,
                                   int type, uint32_t timestamp)
{
    int room = MaxPayload() - headerLength;
    bool start = true;
    while (left > 0) {
        int n = std::min(left, room);
        bool last = n == left;
        // The last header byte is rewritten for each piece; the bytes before it stay the same.
        header[headerLength - 1] =
            static_cast<uint8_t>(type | (start ? FU_START : 0) | (last ? FU_END : 0));
        // The marker goes on the final fragment, whatever the unit's type.
        int r = SendPiece(data, n, header, headerLength, last, timestamp, true);
        if (r != 0)
            return r;
        data += n;
        left -= n;
        start = false;
    }
    return 0;
}

// Without a given timestamp the clock moves on by the length of this frame before sending. Pieces
// are sent at once rather than batched.
int CH264RtpSession::SendAudioFrame(const uint8_t *payload, int length, uint32_t timestamp,
                                    uint32_t, uint32_t, int flags)
{
    if (HasDestination() == 0 || !payload || length <= 0)
        return -1;
    // One sample per byte at 8000 Hz.
    m_sendTs = (flags & SEND_USE_TIMESTAMP) ? timestamp : m_sendTs + static_cast<uint32_t>(length);
    int m = MaxPayload();
    for (int off = 0; off < length; off += m) {
        int n = std::min(m, length - off);
        // Each piece is stamped with the time of its first sample: with 1400 bytes per piece, the
        // second carries m_sendTs + 1400.
        if (SendPiece(payload + off, n, nullptr, 0, off + n == length,
                      m_sendTs + static_cast<uint32_t>(off), false) != 0)
            return -1;
    }
    return 0;
}

int CH264RtpSession::SendAppFrame(const uint8_t *payload, int length, uint32_t timestamp,
                                  uint32_t timeSec, uint32_t timeUsec, int flags)
{
    if (HasDestination() == 0 || !payload || length <= 0)
        return -1;
    AdvanceSendTime(timestamp, timeSec, timeUsec, flags, false);
    int m = MaxPayload();
    for (int off = 0; off < length; off += m) {
        int n = std::min(m, length - off);
        // Unlike audio, all pieces share one timestamp, and the marker shows where the frame ends.
        if (SendPiece(payload + off, n, nullptr, 0, off + n == length, m_sendTs, false) != 0)
            return -1;
    }
    return 0;
}
