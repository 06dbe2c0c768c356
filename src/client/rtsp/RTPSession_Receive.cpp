/*
 * Drains the RTP and RTCP sockets, puts RTP packets into sequence order and builds receiver
 * reports for the sender. ReadRtp feeds InsertReorder, which deals a packet that is next in line
 * at once and holds one that came early until ReleaseHeld lets it go. UpdateReceiveStats keeps the
 * SSRC, the extended sequence number and the sender report times that SendReceiverReport later
 * writes out. m_listLock guards the held list and the last delivered number.
 */
#include "RTPSession.h"

#include "rtsp_clock.h"
#include "rtsp_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jrtplib {

// RFC 3550 A.1: a number this far behind the highest is a late packet, one
// further away a jump of the sender's numbering.
static constexpr uint16_t kMaxDropout = 3000;
static constexpr uint16_t kMaxMisorder = 100;
// A burst is taken in slices so the client thread also serves its other sockets.
static constexpr int kMaxDatagramsPerRead = 1024;

static bool would_block(int e)
{
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

int RTPSession::ReadRtp(bool acceptAny)
{
    if (m_rtpSocket < 0 || m_recvBuffer.empty())
        return -1;
    for (int i = 0; i < kMaxDatagramsPerRead; ++i) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(m_rtpSocket, m_recvBuffer.data(), m_recvBuffer.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            int e = errno;
            if (e == EINTR)
                continue;
            if (would_block(e))
                return 0;
            rtsp_log("recvfrom err %d\n", e);
            // Sockets handed in by the caller stay open and are only forgotten. With -1 stored,
            // the next call fails at once instead of using a descriptor number that may have been
            // reused.
            if (!m_callerSockets)
                close(m_rtpSocket);
            m_rtpSocket = -1;
            return -1;
        }
        // An empty datagram or one from a stranger is dropped; neither says the
        // socket is broken.
        if (n == 0)
            continue;
        if (!acceptAny && !IsKnownSender(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)))
            continue;
        InsertReorder(m_recvBuffer.data(), static_cast<int>(n));
    }
    return 0;
}

// The bytes read are discarded: the loop only empties the socket's queue and notices a broken
// socket.
int RTPSession::ReadRtcp()
{
    if (m_rtcpSocket < 0)
        return -1;
    uint8_t buf[2048];
    for (int i = 0; i < kMaxDatagramsPerRead; ++i) {
        ssize_t n = recv(m_rtcpSocket, buf, sizeof buf, MSG_DONTWAIT);
        if (n >= 0)
            continue;
        int e = errno;
        if (e == EINTR)
            continue;
        if (would_block(e))
            return 0;
        rtsp_log("recvfrom err %d\n", e);
        if (!m_callerSockets)
            close(m_rtcpSocket);
        m_rtcpSocket = -1;
        return -1;
    }
    return 0;
}

int RTPSession::InsertReorder(const uint8_t *packet, int length)
{
    if (!packet || length < 12 || (packet[0] >> 6) != 2)
        return -1;
    uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    m_listLock.Lock();
    if (!m_lastDeliveredSet) {
        m_lastDelivered = static_cast<uint16_t>(seq - 1);
        m_lastDeliveredSet = true;
    }
    // The 16-bit subtraction carries the order over the wrap: last 65534 and seq 1 give 3.
    // Distances from 65436 up mean at most 100 behind.
    uint16_t distance = static_cast<uint16_t>(seq - m_lastDelivered);
    if (distance == 0 || distance >= 65536 - kMaxMisorder) {
        // Already delivered, or a late packet behind it.
        m_listLock.Unlock();
        return 0;
    }
    // While packets wait, even the next number goes through the list: it may be held already, and
    // dealing it here would deliver it twice. This shortcut makes no copy and calls DealRecvPacket
    // with m_listLock held.
    if (m_held.empty() && distance == 1) {
        m_lastDelivered = seq;
        DealRecvPacket(packet, length);
        m_listLock.Unlock();
        return 0;
    }
    // Held in sequence order counted from the last delivered number.
    auto pos =
        std::lower_bound(m_held.begin(), m_held.end(), distance, [this](const Held &h, uint16_t d) {
            // Distances are compared, not raw numbers: with 65534 delivered and 0 held, an
            // arriving 65535 has distance 1 against 2 and goes in front.
            return static_cast<uint16_t>(h.seq - m_lastDelivered) < d;
        });
    if (pos != m_held.end() && pos->seq == seq) {
        m_listLock.Unlock();
        return 0;
    }
    Held h;
    h.seq = seq;
    h.data.assign(packet, packet + length);
    m_held.insert(pos, std::move(h));
    m_heldCount = static_cast<int>(m_held.size());
    m_listLock.Unlock();
    return 0;
}

// With all set, everything held goes out, gaps or not. Otherwise the front leaves when it is the
// next number, or when kMaxHeldBeforeRelease packets wait and the gap before it is given up. Each
// packet is dealt after the lock is released.
void RTPSession::ReleaseHeld(bool all)
{
    for (;;) {
        Held h;
        {
            jthread::JLocker<jthread::JMutex> l(m_listLock);
            if (m_held.empty())
                break;
            bool due = m_held.front().seq == static_cast<uint16_t>(m_lastDelivered + 1);
            if (!all && !due && static_cast<int>(m_held.size()) < kMaxHeldBeforeRelease)
                break;
            h = std::move(m_held.front());
            m_held.erase(m_held.begin());
            m_heldCount = static_cast<int>(m_held.size());
            // After a skipped gap this jumps ahead, so a missing packet that turns up shortly
            // afterwards counts as late in InsertReorder.
            m_lastDelivered = h.seq;
        }
        DealRecvPacket(h.data.data(), static_cast<int>(h.data.size()));
    }
    if (m_clockSec > m_lastRrClockSec + 5) {
        m_lastRrClockSec = m_clockSec;
        SendReceiverReport();
    }
}

void RTPSession::NoteSequence(uint16_t seq)
{
    if (!m_seqKnown) {
        m_seqKnown = true;
        m_maxSeq = seq;
        m_cycles = 0;
        // Above any 16-bit number, so no packet matches m_badSeq until a jump has set it.
        m_badSeq = 0x10001;
    } else {
        uint16_t delta = static_cast<uint16_t>(seq - m_maxSeq);
        if (delta < kMaxDropout) {
            // A small step forward to a lower number is a wrap: 65535 followed by 2 gives delta 3,
            // cycles 0x10000 and an extended number of 65538.
            if (seq < m_maxSeq)
                m_cycles += 0x10000;
            m_maxSeq = seq;
        } else if (delta <= 65535 - kMaxMisorder) {
            // A jump: believed once the next packet follows it.
            if (seq == m_badSeq) {
                m_maxSeq = seq;
                m_cycles = 0;
                m_badSeq = 0x10001;
            } else {
                m_badSeq = static_cast<uint32_t>(seq + 1) & 0xFFFF;
            }
        }
        // else a late or repeated packet: no change.
    }
    m_extHighestSeq = m_cycles + m_maxSeq;
}

int RTPSession::UpdateReceiveStats(const uint8_t *packet, int length)
{
    if (!packet || length < 2)
        return 0;
    uint8_t type = packet[1];
    // A sender report. Bytes 10 to 13 are the middle 32 bits of its NTP timestamp, sent back as
    // LSR; the arrival time is kept to work out the delay since then.
    if (type == 200) {
        if (length >= 14) {
            wall_clock_us(&m_srSec, &m_srUsec);
            m_srSeen = true;
            m_lsr = static_cast<uint32_t>(packet[10]) << 24 |
                    static_cast<uint32_t>(packet[11]) << 16 |
                    static_cast<uint32_t>(packet[12]) << 8 | packet[13];
        }
        return 0;
    }
    if (type >= 201 && type <= 204)
        return 0;
    if (length < 12)
        return 0;
    m_remoteSsrc = static_cast<uint32_t>(packet[8]) << 24 | static_cast<uint32_t>(packet[9]) << 16 |
                   static_cast<uint32_t>(packet[10]) << 8 | packet[11];
    NoteSequence(static_cast<uint16_t>(packet[2] << 8 | packet[3]));
    return 0;
}

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void RTPSession::SendReceiverReport()
{
    // m_remoteSsrc is filled from the first RTP packet counted; before that there is no source to
    // report on.
    if (m_remoteSsrc == 0 || !(m_receiveOnly || m_rtcpFlag))
        return;
    uint32_t sec, usec;
    wall_clock_us(&sec, &usec);
    uint64_t now = static_cast<uint64_t>(sec) * 1000000u + usec;
    uint64_t last = static_cast<uint64_t>(m_lastRrSec) * 1000000u + m_lastRrUsec;
    if (m_rrSent && now < last + 5000000u)
        return;
    uint32_t dlsr = 0;
    if (m_srSeen) {
        uint64_t sr = static_cast<uint64_t>(m_srSec) * 1000000u + m_srUsec;
        uint64_t since = now > sr ? now - sr : 0;
        // DLSR counts in units of 1/65536 second: 2.5 seconds after the sender report gives
        // 163840.
        dlsr = static_cast<uint32_t>(since * 65536u / 1000000u);
    }
    uint8_t rr[48] = {};
    // A 32-byte receiver report with one block, then a 16-byte SDES packet with the CNAME "root".
    // RTCP lengths count 32-bit words less one, hence 7 and 3. The two zero bytes left at the end
    // close and pad the SDES chunk.
    rr[0] = 0x81;
    rr[1] = 201;
    rr[3] = 7;
    put32(rr + 4, m_ssrc);
    put32(rr + 8, m_remoteSsrc);
    put32(rr + 16, m_extHighestSeq);
    put32(rr + 24, m_lsr);
    put32(rr + 28, dlsr);
    rr[32] = 0x81;
    rr[33] = 202;
    rr[35] = 3;
    put32(rr + 36, m_ssrc);
    rr[40] = 1;
    rr[41] = 4;
    rr[42] = 'r';
    rr[43] = 'o';
    rr[44] = 'o';
    rr[45] = 't';
    m_rrSent = true;
    m_lastRrSec = sec;
    m_lastRrUsec = usec;
    if (m_mode == ModeInterleaved && m_callerSockets)
        QueueTcp(m_tcpChannels[1], rr, sizeof rr, nullptr, 0, false, 0, true);
    else
        SendRtcp(rr, sizeof rr);
}

} // namespace jrtplib
