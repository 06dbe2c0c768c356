// The rtp:// client: its open, its streams, and the RFC 4571 stream of a
// ptype 1 connection.
#include "RtpDirectClient.h"

#include "CRtspClient.h"

#include "CH264RtpSession.h"
#include "rtsp_log.h"
#include "rtsp_receive_fill.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One RFC 4571 record of the largest size: its 2-byte length and 65535 bytes.
constexpr size_t kRtpRecvBuffer = 2 + 65535;

// The RTP clock rate and encoding name that CreateStreams gives a session for its stream type.
struct StreamKind
{
    int stream_type;
    int clock_rate;
    const char *name;
};

const StreamKind kStreamKinds[] = {
    {RTSP_STREAM_H264, 90000, "H264"},
    {RTSP_STREAM_JPEG, 90000, "JPEG"},
    {RTSP_STREAM_PCMA, 8000, "PCMA"},
    {RTSP_STREAM_PCMU, 8000, "pcmu"},
    {RTSP_STREAM_H265, 90000, "H265"},
    {RTSP_STREAM_PS, 90000, "PS"},
    {RTSP_STREAM_APPLICATION, 90000, "application"},
};

// Null is a normal answer for a type not listed; CreateStreams then leaves the session's clock
// rate and name as they are.
const StreamKind *stream_kind(int type)
{
    for (const auto &k : kStreamKinds) {
        if (k.stream_type == type)
            return &k;
    }
    return nullptr;
}

// The first even port p from 6970 up, then from 2 up to 6966, for which
// try_port(p) succeeds; -1 when none does.
template <typename Try>
int first_even_port(Try try_port)
{
    // Even ports follow the RTP custom of leaving the odd one above for RTCP. A successful
    // try_port keeps what it bound, so the port cannot be taken between the test and its use.
    for (int pass = 0; pass < 2; ++pass) {
        int from = pass == 0 ? 6970 : 2;
        int to = pass == 0 ? 65534 : 6966;
        for (int p = from; p <= to; p += 2) {
            if (try_port(p))
                return p;
        }
    }
    return -1;
}

// The client's own TCP socket of a ptype 1 client, bound to port.
int bind_tcp(int port)
{
    // Non-blocking and bound to any local address, with keepalive probes after 5 idle seconds and
    // then every second. Any failing step closes the socket and returns -1, which makes
    // first_even_port go on to the next port.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int on = 1, idle = 5, intvl = 1, rcvbuf = 65535;
    timeval tv{0, 1000};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0 ||
        bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(s);
        return -1;
    }
    return s;
}

} // namespace

// Opens in one of two ways. A URL with no streams, no bind address and a port of 0 or more gets
// one video session on a port bound here; otherwise the URL must bring sockets, and CreateStreams
// makes one session for each stream. Both end with m_openState 2, and failures go through
// m_client.Stop().
int RtpDirectClient::Open(const char *url)
{
    m_active = true;
    if (parse_rtp_url(url, &m_url) != 0) {
        rtsp_log("[%x]bad rtp url\n", m_client.m_handle);
        m_client.Stop();
        return -1;
    }
    m_client.m_reopenAllowed = false;
    if (m_client.m_openFlags & RTSP_OPEN_QUEUE) {
        m_client.m_queueMode = true;
        // Added before any session is made, so that SetOpenFlags below passes it on.
        m_client.m_openFlags |= RTSP_OPEN_OWN_BUFFERS;
    }
    const RtpUrlOptions &o = m_url;
    if (o.stream_count == 0 && o.bind_address.empty() && o.bind_port >= 0) {
        auto *s = new (std::nothrow) CH264RtpSession();
        if (!s) {
            m_client.Stop();
            return -1;
        }
        s->SetSink(&m_client, rtsp_session_sink, s);
        s->SetOpenFlags(m_client.m_openFlags);
        s->SetPxhMode(m_client.m_pxh || (m_client.m_openFlags & RTSP_OPEN_PXH_HEADER));
        CRtspClient::MediaState &video = m_client.m_media[CRtspClient::MEDIUM_VIDEO];
        // Stored before the steps that can fail, so the exits below leave the session to the
        // client and do not delete it.
        video.session = s;
        if (o.ptype == 1) {
            // Room for the largest record, so ReceiveOverTcp can wait for a whole one without the
            // buffer being too small for it.
            m_client.m_recv.assign(kRtpRecvBuffer, 0);
            m_client.m_recvFill = m_client.m_recvRead = 0;
            int sock = -1;
            int port = first_even_port([&](int p) { return (sock = bind_tcp(p)) >= 0; });
            if (port < 0 || s->Create(0, jrtplib::RTPSession::ModeInterleaved,
                                      rtsp_interleaved_send, &m_client) != 0) {
                // Until m_client.m_socket is set below, only this function knows the descriptor,
                // so it must be closed here.
                if (sock >= 0)
                    close(sock);
                m_client.Stop();
                return -1;
            }
            {
                jthread::JLocker<jthread::JMutex> lock(m_client.m_socketLock);
                m_client.m_socket = sock;
            }
            video.port = port;
        } else {
            auto tryPort = [&](int p) {
                return s->Create(p, jrtplib::RTPSession::ModeUdp, rtsp_interleaved_send,
                                 &m_client) == 0;
            };
            // A port named in the URL is the only one tried: 5004 succeeds or the open fails. With
            // 0 the search starts at 6970.
            int port = o.bind_port > 0 ? (tryPort(o.bind_port) ? o.bind_port : -1)
                                       : first_even_port(tryPort);
            if (port < 0) {
                rtsp_log("[%x]rtp port %d cannot be bound\n", m_client.m_handle, o.bind_port);
                m_client.Stop();
                return -1;
            }
            video.port = port;
        }
        m_client.m_openState = 2;
        return 0;
    }
    if (!o.sockets_given || o.sock_fds[0][0] <= 0 || o.stream_count < 1) {
        rtsp_log("[%x]rtp url without streams or sockets\n", m_client.m_handle);
        m_client.Stop();
        return -1;
    }
    m_socketsGiven = true;
    if (CreateStreams(o) != 0) {
        m_client.Stop();
        return -1;
    }
    m_client.m_openState = 2;
    return 0;
}

// On failure the sessions made so far stay in m_streams, including the one that failed, and
// DeleteStreams frees them. That is why each is stored before its first step that can fail.
int RtpDirectClient::CreateStreams(const RtpUrlOptions &o)
{
    for (int i = 0; i < o.stream_count && i < kRtpMaxStreams; ++i) {
        Stream &st = m_streams[i];
        st.stream_type = o.stream_type[i];
        st.payload_type = o.payload_type[i];
        st.ssrc = o.ssrc[i];
        st.ssrc_given = o.ssrc_given[i];
        memcpy(st.lport, o.lport[i], sizeof st.lport);
        memcpy(st.rport, o.rport[i], sizeof st.rport);
        memcpy(st.sock, o.sock_fds[i], sizeof st.sock);
        auto *s = new (std::nothrow) CH264RtpSession();
        if (!s)
            return -1;
        st.session = s;
        ++m_streamCount;
        s->SetSink(&m_client, rtsp_session_sink, s);
        s->SetOpenFlags(m_client.m_openFlags);
        s->SetPxhMode(m_client.m_pxh || (m_client.m_openFlags & RTSP_OPEN_PXH_HEADER));
        // With ptype 1 all streams share the first given socket, and each passes its lport pair
        // where the others pass their own two descriptors.
        int r = o.ptype == 1 ? s->AttachSockets(o.sock_fds[0][0], st.lport[0], st.lport[1], true,
                                                o.rtcp != 0, rtsp_interleaved_send, &m_client)
                             : s->AttachSockets(-1, st.sock[0], st.sock[1], false, o.rtcp != 0,
                                                rtsp_interleaved_send, &m_client);
        if (r != 0) {
            rtsp_log("[%x]rtp stream %d cannot take the given sockets\n", m_client.m_handle, i);
            return -1;
        }
        if (st.ssrc_given)
            s->SetSsrc(st.ssrc);
        // Without a host or a valid remote port the stream is still created, just with no
        // destination added here. An RTCP port that is not given is passed as 0.
        if (!o.remote_host.empty() && st.rport[0] > 0 && st.rport[0] <= 65535)
            s->AddDestinationByName(o.remote_host.c_str(), static_cast<uint16_t>(st.rport[0]),
                                    static_cast<uint16_t>(st.rport[1] > 0 ? st.rport[1] : 0), false,
                                    0, &m_client);
        if (st.stream_type >= 0)
            s->SetStreamType(static_cast<uint8_t>(st.stream_type));
        if (const StreamKind *k = stream_kind(st.stream_type)) {
            s->SetClockRate(k->clock_rate);
            s->SetEncodingName(k->name);
        }
        // RTP payload types have 7 bits; a value outside 0 to 127 leaves both directions at the
        // session's own setting.
        if (st.payload_type >= 0 && st.payload_type < 128) {
            s->SetPayloadType(static_cast<uint8_t>(st.payload_type));
            s->SetSendPayloadType(static_cast<uint8_t>(st.payload_type));
        }
    }
    return 0;
}

RtpDirectClient::~RtpDirectClient()
{
    DeleteStreams();
}

// Clears the URL and flags only; the sessions are freed by DeleteStreams.
void RtpDirectClient::Reset()
{
    m_active = false;
    m_url = RtpUrlOptions();
    m_socketsGiven = false;
}

void RtpDirectClient::DeleteStreams()
{
    for (auto &st : m_streams) {
        delete st.session;
        st = Stream();
    }
    m_streamCount = 0;
}

// Returns 0 when there is nothing to read from or the read failed, which is reported to the
// client, and 1 otherwise, even if no record was complete.
int RtpDirectClient::ReceiveOverTcp()
{
    if (m_client.m_socket < 0 || m_client.m_recv.empty())
        return 0;
    if (int reason = rtsp_receive_fill(m_client.m_socket, m_client.m_recv, m_client.m_recvRead,
                                       m_client.m_recvFill)) {
        m_client.ReportError(reason);
        return 0;
    }
    jrtplib::RTPSession *video = m_client.m_media[CRtspClient::MEDIUM_VIDEO].session;
    while (m_client.m_recvFill - m_client.m_recvRead >= 2) {
        const uint8_t *p = m_client.m_recv.data() + m_client.m_recvRead;
        size_t len = static_cast<size_t>(p[0]) << 8 | p[1];
        if (len == 0) {
            rtsp_log("!!too long %d\n", 0);
            m_client.m_recvRead += 2;
            continue;
        }
        // An unfinished record stays in the buffer with its length bytes: with 1000 bytes unread
        // and a length of 1400, 998 is less than 1400 and the loop stops. The loop's test for 2
        // bytes keeps this unsigned subtraction from wrapping.
        if (m_client.m_recvFill - m_client.m_recvRead - 2 < len)
            break;
        // Dealt directly, without InsertReorder, since TCP already keeps the order. The record is
        // consumed even without a session, or the next length would be read from the wrong place.
        if (video)
            video->DealRecvPacket(p + 2, static_cast<int>(len));
        m_client.m_recvRead += 2 + len;
    }
    return 1;
}
