/*
 * Builds outgoing RTP packets and sends RTP and RTCP by one of three routes: at once through
 * SendPacket and SendRtcp, in batches through QueueRtp and FlushBatch, or through a byte buffer
 * for one TCP socket with QueueTcp and FlushTcp. On the first two, an interleaved destination is
 * served by the callback and any other by a UDP datagram. WriteHeader numbers the packets of all
 * three routes from one counter. m_destLock guards the batch and the TCP buffer.
 */
#include "RTPSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace jrtplib {

static constexpr size_t kTcpGrowStep = 8192;

// Tests the whole second byte, so an RTP packet with the marker set and payload type 72 to 76 also
// matches: 0x80 | 72 is 200. SendPacket refuses such packets.
static bool is_rtcp_type(uint8_t b)
{
    return b >= 200 && b <= 204;
}

int RTPSession::SetSendPayloadType(uint8_t pt)
{
    if (!m_created)
        return -1;
    m_sendPayloadType = pt;
    return 0;
}

// Leaves room for the header (12 bytes, or 28 with the extension) so that SendRtp can send header
// and payload in place. m_replayExt must not change between filling this buffer and SendRtp.
uint8_t *RTPSession::PayloadBuffer()
{
    return m_packet + 12 + (m_replayExt ? 16 : 0);
}

int RTPSession::MaxPayload() const
{
    return m_replayExt ? kMaxPayloadWithExtension : kMaxPayload;
}

int RTPSession::WriteHeader(uint8_t *out, bool marker, uint32_t timestamp)
{
    // The number is used up here, so a packet that then fails to go out leaves a gap for the
    // receiver.
    ++m_sendSeq;
    out[0] = static_cast<uint8_t>(0x80 | (m_replayExt ? 0x10 : 0));
    out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (m_sendPayloadType & 0x7f));
    out[2] = static_cast<uint8_t>(m_sendSeq >> 8);
    out[3] = static_cast<uint8_t>(m_sendSeq);
    const uint32_t words[2] = {timestamp, m_ssrc};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            out[4 + 4 * w + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
    if (!m_replayExt)
        return 12;
    uint8_t *x = out + 12;
    // The extension's length field counts 32-bit words after its own 4 bytes: 3 words are the 12
    // bytes of time, flags, sequence and padding. 12 + 4 + 12 gives the 28 returned.
    x[0] = 0xAB;
    x[1] = 0xAC;
    x[2] = 0;
    x[3] = 3;
    for (int i = 0; i < 4; ++i) {
        x[4 + i] = static_cast<uint8_t>(m_replayNtpSec >> (24 - 8 * i));
        x[8 + i] = static_cast<uint8_t>(m_replayNtpFrac >> (24 - 8 * i));
    }
    x[12] = m_replayFlags;
    x[13] = m_replayCseq;
    x[14] = 0;
    x[15] = 0;
    return 28;
}

int RTPSession::SendRtp(int length, bool marker, uint32_t timestamp)
{
    if (length < 0 || length > MaxPayload())
        return -1;
    int head = WriteHeader(m_packet, marker, timestamp);
    return SendPacket(m_packet, head + length);
}

int RTPSession::SendRtpCopy(const uint8_t *payload, int length, bool marker, uint32_t timestamp)
{
    if (length < 0 || length > MaxPayload() || (length > 0 && !payload))
        return -1;
    // memmove, because the payload may overlap m_packet. The return value says only that the
    // arguments were accepted, not that the packet went out.
    memmove(PayloadBuffer(), payload, static_cast<size_t>(length));
    SendRtp(length, marker, timestamp);
    return 0;
}

// Address and port come in host byte order. The call never waits: a full socket buffer gives -1
// and the datagram is lost.
int RTPSession::SendToUdp(uint32_t address, uint16_t port, int socket, const uint8_t *data,
                          int length)
{
    if (socket < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    ssize_t n;
    do {
        n = sendto(socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr *>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    return n == length ? 0 : -1;
}

// One failing UDP destination does not stop the others; it only turns the result to -1. What the
// callback does has no effect on the result.
int RTPSession::SendPacket(const uint8_t *packet, int length)
{
    if (m_receiveOnly || !packet || length < 2 || is_rtcp_type(packet[1]))
        return -1;
    int result = 0;
    SendTargets targets;
    CopyDestinations(&targets);
    for (int i = 0; i < targets.size(); ++i) {
        const SendTarget &d = targets[i];
        if (d.interleaved) {
            if (m_callback)
                m_callback(d.owner, d.address, d.rtpPort, d.channel, 0, 0, 0, 0, 0, packet, length,
                           m_context);
        } else if (m_rtpSocket >= 0) {
            if (SendToUdp(d.address, d.rtpPort, m_rtpSocket, packet, length) != 0)
                result = -1;
        }
    }
    return result;
}

int RTPSession::SendRtcp(const uint8_t *packet, int length)
{
    if (!packet || length < 2 || !is_rtcp_type(packet[1]))
        return -1;
    if (m_mode != ModeInterleaved && m_rtcpSocket < 0)
        return -1;
    // A receive-only interleaved session hands its RTCP to the callback without going through the
    // destinations, so owner, address and channel are empty.
    if (m_receiveOnly && m_mode == ModeInterleaved) {
        if (m_callback)
            m_callback(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, packet, length, m_context);
        return 0;
    }
    SendTargets targets;
    CopyDestinations(&targets);
    for (int i = 0; i < targets.size(); ++i) {
        const SendTarget &d = targets[i];
        if (d.interleaved) {
            if (m_callback)
                m_callback(d.owner, d.address, d.rtpPort, d.channel + 1, 0, 0, 0, 0, 0, packet,
                           length, m_context);
        } else {
            SendToUdp(d.address, static_cast<uint16_t>(d.rtpPort + 1), m_rtcpSocket, packet,
                      length);
        }
    }
    return 0;
}

// The prefix is copied behind the header, but of the payload only the pointer is kept: the caller
// must leave those bytes alone until the batch is flushed, which happens at a marker or at
// kBatchPackets.
int RTPSession::QueueRtp(const uint8_t *payload, int length, const uint8_t *prefix,
                         int prefixLength, bool marker, uint32_t timestamp)
{
    if (length < 0 || prefixLength < 0 || prefixLength > 16 ||
        length + prefixLength > MaxPayload() || (length > 0 && !payload))
        return -1;
    bool flush;
    {
        jthread::JLocker<jthread::JMutex> l(m_destLock);
        Queued q;
        // Numbered under the same lock that appends to the batch, so sequence order and queue
        // order agree when several threads queue.
        q.headLength = WriteHeader(q.head, marker, timestamp);
        if (prefixLength > 0)
            memcpy(q.head + q.headLength, prefix, static_cast<size_t>(prefixLength));
        q.headLength += prefixLength;
        q.payload = payload;
        q.payloadLength = length;
        m_batch.push_back(q);
        flush = marker || static_cast<int>(m_batch.size()) >= kBatchPackets;
    }
    // Outside the block above, because FlushBatch takes m_destLock itself.
    return flush ? FlushBatch() : 0;
}

int RTPSession::FlushBatch()
{
    std::vector<Queued> batch;
    std::vector<Destination> dests;
    {
        jthread::JLocker<jthread::JMutex> l(m_destLock);
        // Taking the batch and a copy of the destinations lets other threads queue while this one
        // sends.
        batch.swap(m_batch);
        dests = m_destinations;
    }
    if (m_receiveOnly)
        return -1;
    // Each packet once, contiguous, so UDP and the RTSP connection take it in place.
    std::vector<uint8_t> buf;
    buf.reserve(batch.size() * (sizeof(Queued::head) + kMaxPayload));
    std::vector<std::pair<size_t, int>> spans;
    for (const Queued &q : batch) {
        // Offsets, not pointers, stay valid if buf has to grow.
        size_t at = buf.size();
        buf.insert(buf.end(), q.head, q.head + q.headLength);
        if (q.payloadLength > 0)
            buf.insert(buf.end(), q.payload, q.payload + q.payloadLength);
        spans.emplace_back(at, q.headLength + q.payloadLength);
    }
    int result = 0;
    for (const Destination &d : dests) {
        for (const auto &s : spans) {
            const uint8_t *p = buf.data() + s.first;
            if (d.interleaved) {
                if (m_callback)
                    m_callback(d.owners[0], d.address, d.rtpPort, d.channel, 0, 0, 0, 0, 0, p,
                               s.second, m_context);
            } else if (SendToUdp(d.address, d.rtpPort, m_rtpSocket, p, s.second) != 0) {
                result = -1;
            }
        }
    }
    return result;
}

// Takes a run of frames, each '$', a channel byte, a 2-byte length and the packet: length bytes 05
// DC mean 1500, so pos moves on by 1504. A cut or foreign frame gives -1, but the frames before it
// have already gone out.
int RTPSession::SendFramed(const uint8_t *buffer, int length)
{
    if (m_receiveOnly || !buffer || length < 0)
        return -1;
    SendTargets dests;
    CopyDestinations(&dests);
    int pos = 0;
    while (length - pos >= 4 && buffer[pos] == '$') {
        int channel = buffer[pos + 1];
        int n = buffer[pos + 2] << 8 | buffer[pos + 3];
        if (n > length - pos - 4)
            return -1;
        const uint8_t *p = buffer + pos + 4;
        for (int i = 0; i < dests.size(); ++i) {
            const SendTarget &d = dests[i];
            if (d.interleaved) {
                if (m_callback)
                    m_callback(d.owner, d.address, d.rtpPort, channel, 0, 0, 0, 0, 0, p, n,
                               m_context);
            } else {
                SendToUdp(d.address, d.rtpPort, m_rtpSocket, p, n);
            }
        }
        pos += 4 + n;
    }
    return pos == length ? 0 : -1;
}

int RTPSession::QueueTcp(int channel, const uint8_t *payload, int length, const uint8_t *prefix,
                         int prefixLength, bool marker, uint32_t timestamp, bool raw)
{
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    // Sent bytes are dropped only once all are sent; until then new frames go behind them. After a
    // failure the buffer is freed and each call returns -1.
    if (m_tcpFailed || m_tcpRead >= m_tcpBuffer.size()) {
        bool failed = m_tcpFailed;
        std::vector<uint8_t>().swap(m_tcpBuffer);
        m_tcpRead = 0;
        if (failed)
            return -1;
    }
    if (length < 0 || prefixLength < 0 || (length > 0 && !payload) || (prefixLength > 0 && !prefix))
        return -1;
    // The frame's length field has 16 bits. Refusing here, before WriteHeader, costs no sequence
    // number.
    int body = length + prefixLength + (raw ? 0 : 12);
    if (body > 0xFFFF)
        return -1;
    size_t need = m_tcpBuffer.size() + 4 + static_cast<size_t>(body);
    if (need > m_tcpBuffer.capacity()) {
        size_t cap = m_tcpBuffer.capacity();
        // Grows in fixed steps: from an empty buffer, a need of 9004 bytes reserves 16384. With
        // the room reserved first, the inserts below do not reallocate, so no half-written frame
        // can result.
        while (cap < need)
            cap += kTcpGrowStep;
        try {
            m_tcpBuffer.reserve(cap);
        } catch (...) {
            m_tcpFailed = true;
            return -1;
        }
    }
    uint8_t head[4 + 12];
    head[0] = '$';
    head[1] = static_cast<uint8_t>(channel);
    head[2] = static_cast<uint8_t>(body >> 8);
    head[3] = static_cast<uint8_t>(body);
    int headLength = 4;
    if (!raw) {
        uint8_t rtp[28];
        bool ext = m_replayExt;
        m_replayExt = false; // the interleaved stream carries the plain header
        WriteHeader(rtp, marker, timestamp);
        m_replayExt = ext;
        memcpy(head + 4, rtp, 12);
        headLength += 12;
    }
    m_tcpBuffer.insert(m_tcpBuffer.end(), head, head + headLength);
    if (prefixLength > 0)
        m_tcpBuffer.insert(m_tcpBuffer.end(), prefix, prefix + prefixLength);
    if (length > 0)
        m_tcpBuffer.insert(m_tcpBuffer.end(), payload, payload + length);
    return 0;
}

// Returns the bytes still waiting, 0 when all are sent, or -1 on failure. If 10000 bytes wait and
// the socket takes 6000 before it is full, m_tcpRead becomes 6000 and the result is 4000; the next
// call goes on from there, even inside a frame.
int RTPSession::FlushTcp()
{
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    if (m_tcpFailed)
        return -1;
    while (m_tcpRead < m_tcpBuffer.size()) {
        if (m_tcpSocket < 0)
            return -1;
        ssize_t n = send(m_tcpSocket, m_tcpBuffer.data() + m_tcpRead,
                         m_tcpBuffer.size() - m_tcpRead, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            int e = errno;
            if (e == EINTR || e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS)
                break;
            m_tcpFailed = true;
            return -1;
        }
        m_tcpRead += static_cast<size_t>(n);
    }
    size_t pending = m_tcpBuffer.size() - m_tcpRead;
    if (pending == 0) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<uint8_t>().swap(m_tcpBuffer);
        m_tcpRead = 0;
    }
    return static_cast<int>(pending);
}

} // namespace jrtplib
