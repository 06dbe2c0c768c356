/*
 * Opens and closes the sockets of an RTP/RTCP session and keeps its destinations and multicast
 * membership. A session starts through Create, CreateForSend or AttachSockets, and m_created
 * refuses a second start until Close. Sockets opened here are closed here, while those a caller
 * attached are only forgotten. m_destLock guards the destinations and send queues, m_listLock the
 * held packets, and Close takes them one after the other, never nested. Addresses are kept in host
 * order and converted at the socket calls.
 */
#include "RTPSession.h"

#include "rtsp_log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jrtplib {

// The step is odd, so the 32-bit counter passes through every value before one repeats, and the
// atomic add gives concurrent callers different values.
static uint32_t next_ssrc()
{
    // Distinct per session of the process; the start differs between runs.
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) * 2654435761u};
    return counter.fetch_add(0x9E3779B9u);
}

RTPSession::RTPSession() : m_ssrc(next_ssrc())
{
    memset(m_packet, 0, sizeof m_packet);
}

// The derived media class is already destroyed at this point, so no thread may still be delivering
// packets through DealRecvPacket.
RTPSession::~RTPSession()
{
    Close();
}

// Keeps at most 31 characters; clearing the array first guarantees the terminator. A null name
// leaves it empty.
void RTPSession::SetEncodingName(const char *name)
{
    memset(m_encodingName, 0, sizeof m_encodingName);
    if (name)
        strncpy(m_encodingName, name, sizeof m_encodingName - 1);
}

void RTPSession::SetReplayExtension(bool on, uint32_t ntpSec, uint32_t ntpFrac, bool c, bool e,
                                    bool d, uint8_t cseq)
{
    m_replayExt = on;
    m_replayNtpSec = ntpSec;
    m_replayNtpFrac = ntpFrac;
    // Packs the three flags into the top bits: c and d without e give 0xA0.
    m_replayFlags = static_cast<uint8_t>((c ? 0x80 : 0) | (e ? 0x40 : 0) | (d ? 0x20 : 0));
    m_replayCseq = cseq;
}

// Returns a non-blocking IPv4 socket bound on all interfaces, or -1 with nothing left open. A
// refused buffer size is not an error.
static int udp_socket(int port)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    // A key frame of a high-bitrate stream arrives as one burst of several
    // hundred datagrams; 64 KiB loses part of every GOP. The kernel caps the
    // request at net.core.rmem_max.
    int size = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // No SO_REUSEADDR: a pair another program holds must fail to bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// RTP takes the even port and RTCP the next one, such as 6970 and 6971. The limit of 65534 keeps
// the second within 16 bits. Either both sockets are open on return or neither is.
int RTPSession::OpenUdpPair(int port, bool forSend)
{
    if (port <= 0 || port > 65534 || (port & 1))
        return -1;
    m_rtpSocket = udp_socket(port);
    m_rtcpSocket = m_rtpSocket < 0 ? -1 : udp_socket(port + 1);
    if (m_rtcpSocket >= 0 && forSend) {
        int ttl = m_multicastTtl;
        unsigned char loop = 0;
        if (setsockopt(m_rtcpSocket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
            setsockopt(m_rtcpSocket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
            close(m_rtcpSocket);
            // Marks the closed socket as gone, so that CloseSockets does not close the same
            // descriptor twice and the pair counts as failed.
            m_rtcpSocket = -1;
        }
    }
    if (m_rtpSocket < 0 || m_rtcpSocket < 0) {
        CloseSockets();
        return -1;
    }
    return 0;
}

void RTPSession::CloseSockets()
{
    if (!m_callerSockets) {
        if (m_rtcpSocket >= 0)
            close(m_rtcpSocket);
        if (m_rtpSocket >= 0)
            close(m_rtpSocket);
    }
    m_rtcpSocket = -1;
    m_rtpSocket = -1;
    m_tcpSocket = -1;
}

// Opens a receive-only session. Interleaved mode needs neither sockets nor a receive buffer; the
// other modes bind a UDP pair. Multicast mode does not join a group here, which is left to
// JoinMulticast.
int RTPSession::Create(int port, int mode, RtpSendCallback callback, void *context)
{
    if (m_created)
        return -1;
    m_callback = callback;
    m_context = context;
    if (mode == ModeInterleaved) {
        m_mode = ModeInterleaved;
        m_receiveOnly = true;
        m_created = true;
        return 0;
    }
    if (OpenUdpPair(port, false) != 0)
        return -1;
    m_mode = mode;
    m_localPort = port;
    // Large enough for any UDP datagram over IPv4.
    m_recvBuffer.assign(65535, 0);
    m_receiveOnly = true;
    m_created = true;
    return 0;
}

// Leaves m_receiveOnly false, so JoinMulticast does nothing on such a session. The port must be
// positive and even for interleaved use too, although no socket is bound then.
int RTPSession::CreateForSend(int port, bool interleaved, RtpSendCallback callback, void *context)
{
    if (m_created || port <= 0 || (port & 1))
        return -1;
    m_callback = callback;
    m_context = context;
    if (!interleaved && OpenUdpPair(port, true) != 0)
        return -1;
    m_localPort = port;
    m_recvBuffer.assign(65535, 0);
    m_created = true;
    return 0;
}

// With isTcp, first and second are channel numbers on tcpSocket; otherwise they are the RTP and
// RTCP sockets. The RTCP socket may be -1, the RTP socket may not.
int RTPSession::AttachSockets(int tcpSocket, int first, int second, bool isTcp, bool rtcp,
                              RtpSendCallback callback, void *context)
{
    if (m_created)
        return -1;
    if (isTcp) {
        if (tcpSocket == -1)
            return -1;
        m_tcpSocket = tcpSocket;
        m_tcpChannels[0] = first;
        m_tcpChannels[1] = second;
    } else {
        if (first == -1)
            return -1;
        m_rtpSocket = first;
        m_rtcpSocket = second;
    }
    m_mode = isTcp ? ModeInterleaved : ModeUdp;
    m_callerSockets = true;
    m_rtcpFlag = rtcp;
    m_callback = callback;
    m_context = context;
    m_recvBuffer.assign(65535, 0);
    m_created = true;
    return 0;
}

void RTPSession::Close()
{
    if (!m_created)
        return;
    // Leaving the groups needs the sockets still open, and CloseSockets needs m_callerSockets,
    // which is therefore cleared only further down.
    LeaveMulticast();
    CloseSockets();
    {
        jthread::JLocker<jthread::JMutex> l(m_listLock);
        // Swapping with an empty vector releases the memory, which clear() would keep.
        std::vector<uint8_t>().swap(m_recvBuffer);
        m_held.clear();
        m_heldCount = 0;
    }
    {
        jthread::JLocker<jthread::JMutex> l(m_destLock);
        m_destinations.clear();
        m_batch.clear();
        std::vector<uint8_t>().swap(m_tcpBuffer);
        m_tcpRead = 0;
        m_tcpFailed = false;
    }
    m_callback = nullptr;
    m_context = nullptr;
    m_callerSockets = false;
    m_receiveOnly = false;
    m_created = false;
}

// A destination is identified by address, RTP port, transport and channel. Adding it again records
// a further owner but keeps the first RTCP port. Beyond 32 owners the call still returns 0 without
// recording the new one.
int RTPSession::AddDestination(uint32_t address, uint16_t rtpPort, uint16_t rtcpPort,
                               bool interleaved, int channel, void *owner)
{
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    for (Destination &d : m_destinations) {
        if (d.address == address && d.rtpPort == rtpPort && d.interleaved == interleaved &&
            d.channel == channel) {
            rtsp_log("[%s.%d] found\n", "jrtplib::RTPSession::AddDestination", __LINE__);
            for (int i = 0; i < d.ownerCount; ++i)
                if (d.owners[i] == owner)
                    return 0;
            if (d.ownerCount < 32)
                d.owners[d.ownerCount++] = owner;
            return 0;
        }
    }
    Destination d;
    d.interleaved = interleaved;
    d.address = address;
    d.rtpPort = rtpPort;
    d.rtcpPort = rtcpPort;
    d.channel = channel;
    d.owners[0] = owner;
    d.ownerCount = 1;
    m_destinations.push_back(d);
    return 0;
}

int RTPSession::AddDestinationByName(const char *address, uint16_t rtpPort, uint16_t rtcpPort,
                                     bool interleaved, int channel, void *owner)
{
    in_addr a{};
    if (!address || inet_pton(AF_INET, address, &a) != 1)
        return -1;
    uint32_t host = ntohl(a.s_addr);
    if (host == 0 || host == 0xFFFFFFFFu)
        return -1;
    return AddDestination(host, rtpPort, rtcpPort, interleaved, channel, owner);
}

int RTPSession::HasDestination()
{
    // An attached TCP connection counts as one destination even when the list is empty.
    if (m_mode == ModeInterleaved && m_callerSockets && m_tcpSocket != -1)
        return 1;
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    return static_cast<int>(m_destinations.size());
}

// Compares with the RTP port only, so a packet sent from a destination's RTCP port does not match
// unless the ports are equal.
int RTPSession::IsKnownSender(uint32_t address, uint16_t port)
{
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    for (const Destination &d : m_destinations)
        if (!d.interleaved && d.address == address && d.rtpPort == port)
            return 1;
    return 0;
}

// The first eight targets go into the inline array; the ninth becomes m_more[0], matching the
// index operator.
void RTPSession::SendTargets::add(const SendTarget &t)
{
    if (m_count < kInline)
        m_inline[m_count] = t;
    else
        m_more.push_back(t);
    ++m_count;
}

// Copying under the lock lets the caller send without holding it. Only the first owner of a
// destination is passed on.
void RTPSession::CopyDestinations(SendTargets *out)
{
    jthread::JLocker<jthread::JMutex> l(m_destLock);
    for (const Destination &d : m_destinations)
        out->add(SendTarget{d.interleaved, d.address, d.rtpPort, d.channel, d.owners[0]});
}

static void membership(int socket, int option, uint32_t group)
{
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(group);
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    setsockopt(socket, IPPROTO_IP, option, &m, sizeof m);
}

void RTPSession::JoinMulticast(uint32_t group)
{
    if (!m_receiveOnly || (group >> 28) != 0xE)
        return;
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(group);
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    int sockets[2] = {m_rtpSocket, m_rtcpSocket};
    bool *joined[2] = {&m_rtpJoined, &m_rtcpJoined};
    for (int i = 0; i < 2; ++i) {
        if (sockets[i] < 0)
            continue;
        if (*joined[i]) {
            membership(sockets[i], IP_DROP_MEMBERSHIP, m_group);
            *joined[i] = false;
        }
        if (setsockopt(sockets[i], IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0)
            *joined[i] = true;
    }
    // Updated only after the loop, because the second socket still needs the old group for its
    // drop.
    if (m_rtpJoined || m_rtcpJoined)
        m_group = group;
}

void RTPSession::LeaveMulticast()
{
    if (m_rtpJoined && m_rtpSocket >= 0)
        membership(m_rtpSocket, IP_DROP_MEMBERSHIP, m_group);
    if (m_rtcpJoined && m_rtcpSocket >= 0)
        membership(m_rtcpSocket, IP_DROP_MEMBERSHIP, m_group);
    m_rtpJoined = m_rtcpJoined = false;
    m_group = 0;
}

} // namespace jrtplib
