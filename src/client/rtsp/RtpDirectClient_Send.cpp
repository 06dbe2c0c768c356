// The rtp:// direct mode's send side and drivers: Control 30 frames to the
// streams, the client thread's body and the pump of Control 31.
#include "RtpDirectClient.h"

#include "CRtspClient.h"

#include "CH264RtpSession.h"
#include "kuvo_input_walk.h"
#include "rtsp_clock.h"
#include "rtsp_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

struct SendTargets
{
    int count = 0;
    int type[kRtpMaxStreams] = {};
    CH264RtpSession *session[kRtpMaxStreams] = {};
};

int send_to_stream(void *context, const KuvoInputFrame &f, int *outcome)
{
    const SendTargets *t = static_cast<const SendTargets *>(context);
    if (t->count == 0) {
        *outcome = KUVO_INPUT_STOP;
        return -1;
    }
    for (int i = 0; i < t->count; ++i) {
        if (t->type[i] == f.streamType && t->session[i]) {
            *outcome = KUVO_INPUT_SENT;
            return t->session[i]->SendFrame(static_cast<int>(f.frameType), f.payload,
                                            static_cast<int>(f.frameLen), f.timestamp, f.timeSec,
                                            f.timeUsec, f.flags);
        }
    }
    *outcome = KUVO_INPUT_SKIPPED;
    return -1;
}

} // namespace

int RtpDirectClient::InputKuvoData(const uint8_t *data, int size)
{
    SendTargets targets;
    for (int i = 0; i < m_streamCount; ++i) {
        targets.type[targets.count] = m_streams[i].stream_type;
        targets.session[targets.count] = m_streams[i].session;
        ++targets.count;
    }
    return kuvo_input_walk(data, size, send_to_stream, &targets);
}

int RtpDirectClient::Pump()
{
    if (m_streamCount == 0)
        return 0;
    uint32_t sec, usec;
    tick_clock(&sec, &usec);
    for (int i = 0; i < m_streamCount; ++i) {
        CH264RtpSession *s = m_streams[i].session;
        if (!s)
            continue;
        s->SetClock(sec, usec / 1000);
        s->FlushTcp();
        if (s->RtpSocket() >= 0)
            s->ReadRtp(false);
        if (s->RtcpSocket() >= 0)
            s->ReadRtcp();
        if (m_url.ptype == 1) {
            m_client.ReadMessages();
            m_client.DispatchReply(m_client.m_parsed);
        }
        s->ReleaseHeld();
        s->FlushTcp();
    }
    return 0;
}

// A stop of the rtp:// thread with its reason (0 included).
static void stop_with(std::atomic<bool> &requested, std::atomic<int> &reason, int why)
{
    reason = why;
    requested = true;
}

void RtpDirectClient::Run()
{
    CH264RtpSession *video =
        static_cast<CH264RtpSession *>(m_client.m_media[CRtspClient::MEDIUM_VIDEO].session);
    while (!m_client.m_stopRequested) {
        uint32_t sec, usec;
        tick_clock(&sec, &usec);
        m_client.m_tickSec = sec;
        m_client.m_tickMs = usec / 1000;
        bool tcp = m_url.ptype == 1 && !m_url.remote_host.empty() && m_url.remote_port > 0;
        if (tcp && m_client.m_socket >= 0 && m_connState == 0) {
            m_connState = 1;
            m_client.m_connState = 1;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(m_url.remote_port));
            if (inet_pton(AF_INET, m_url.remote_host.c_str(), &to.sin_addr) != 1) {
                m_connState = 0;
                stop_with(m_client.m_stopRequested, m_client.m_stopReason, RTSP_REASON_SOCKET);
                continue;
            }
            int r = connect(m_client.m_socket, reinterpret_cast<sockaddr *>(&to), sizeof to);
            if (r == 0) {
                m_connState = 2;
                m_client.m_connState = 2;
                m_recvSocket = m_client.m_socket;
                m_client.DeliverFrame(2, RTSP_EVENT_CONNECTED, 0, 0, nullptr, 0);
            } else if (errno != EINPROGRESS && errno != EWOULDBLOCK && errno != EAGAIN) {
                m_connState = 0;
                m_client.m_connState = 0;
                stop_with(m_client.m_stopRequested, m_client.m_stopReason, RTSP_REASON_SOCKET);
            }
            continue;
        }
        if (m_connState == 1) {
            pollfd p{m_client.m_socket, POLLOUT, 0};
            int r = poll(&p, 1, 100);
            if (r < 0) {
                if (errno != EINTR) {
                    rtsp_log("[%s.%d]select  %d err[%d,%s]\n", "CRtspClient::RTPThread", __LINE__,
                             m_client.m_socket, errno, strerror(errno));
                    stop_with(m_client.m_stopRequested, m_client.m_stopReason, RTSP_REASON_NONE);
                }
                continue;
            }
            if (r == 0)
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(m_client.m_socket, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP))) {
                m_connState = 2;
                m_client.m_connState = 2;
                m_recvSocket = m_client.m_socket;
                m_client.m_secNoFrame = 0;
                m_client.DeliverFrame(2, RTSP_EVENT_CONNECTED, 0, 0, nullptr, 0);
            } else {
                m_connState = 0;
                m_client.m_connState = 0;
                stop_with(m_client.m_stopRequested, m_client.m_stopReason, RTSP_REASON_SOCKET);
            }
            continue;
        }

        // What to wait for: the TCP connection, or every session's sockets once.
        enum { VIDEO_RTP = -1, STREAM_RTP = 0, STREAM_RTCP = 1, TCP = -2 };
        pollfd fds[2 + 2 * kRtpMaxStreams];
        int what[2 + 2 * kRtpMaxStreams];
        int n = 0;
        auto add = [&](int fd, int kind) {
            if (fd < 0)
                return;
            for (int i = 0; i < n; ++i)
                if (fds[i].fd == fd)
                    return;
            fds[n] = pollfd{fd, POLLIN, 0};
            what[n++] = kind;
        };
        if (m_recvSocket >= 0) {
            add(m_recvSocket, TCP);
        } else {
            if (video)
                add(video->RtpSocket(), VIDEO_RTP);
            for (int i = 0; i < m_streamCount; ++i) {
                if (!m_streams[i].session)
                    continue;
                add(m_streams[i].session->RtpSocket(), 2 * i + STREAM_RTP);
                add(m_streams[i].session->RtcpSocket(), 2 * i + STREAM_RTCP);
            }
        }
        if (video)
            video->ReleaseHeld();
        for (int i = 0; i < m_streamCount; ++i)
            if (m_streams[i].session && m_streams[i].session != video)
                m_streams[i].session->ReleaseHeld();
        int r = poll(fds, static_cast<nfds_t>(n), 10);
        if (r < 0) {
            if (errno != EINTR) {
                rtsp_log("[%s.%d]select  %d err[%d,%s]\n", "CRtspClient::RTPThread", __LINE__,
                         n > 0 ? fds[0].fd : -1, errno, strerror(errno));
                stop_with(m_client.m_stopRequested, m_client.m_stopReason, RTSP_REASON_SOCKET);
            }
            continue;
        }
        for (int i = 0; i < n && r > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            int kind = what[i];
            if (kind == TCP) {
                ReceiveOverTcp();
            } else if (kind == VIDEO_RTP) {
                // Payload type 0 (PCMU) is a payload type like any other.
                if (video->PayloadType() >= 0)
                    video->ReadRtp(true);
            } else {
                CH264RtpSession *s = m_streams[kind / 2].session;
                if (kind % 2 == STREAM_RTP) {
                    if (s->PayloadType() >= 0)
                        s->ReadRtp(true);
                } else {
                    s->ReadRtcp();
                }
            }
        }
    }
    // The client thread reports the end (event 1) with the stop reason.
}
