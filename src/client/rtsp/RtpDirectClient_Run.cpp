// The client thread's body in rtp:// direct mode: a ptype 1 connection to
// the remote side when one is named, then passes that wait on the sockets
// and hand what came to the sessions. A change of the video stream (Control
// 24) is taken between two passes.
#include "RtpDirectClient.h"

#include "CRtspClient.h"

#include "CH264RtpSession.h"
#include "rtsp_clock.h"
#include "rtsp_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

// Each turn stamps the client's clock, takes a waiting stream change, and then does one thing:
// start the connection, wait for it, or receive. The stop flag is looked at between turns, and the
// longest poll in these steps is 100 ms.
void RtpDirectClient::Run()
{
    CH264RtpSession *video =
        static_cast<CH264RtpSession *>(m_client.m_media[CRtspClient::MEDIUM_VIDEO].session);
    while (!m_client.m_stopRequested) {
        uint32_t sec, usec;
        tick_clock(&sec, &usec);
        m_client.m_tickSec = sec;
        m_client.m_tickMs = usec / 1000;
        TakeStreamChange(video);
        // Worked out anew on each turn because SetRemotePort can change the port. Without a host
        // and a positive port, a ptype 1 client goes straight to receiving.
        bool tcp = m_url.ptype == 1 && !m_url.remote_host.empty() && m_url.remote_port > 0;
        // A failed attempt puts m_connState back to 0 but also asks for a stop, so the loop ends
        // instead of connecting again.
        if (tcp && m_client.m_socket >= 0 && m_connState == 0)
            StartConnect();
        else if (m_connState == 1)
            WaitConnected();
        else
            ReceivePass(video, 10);
    }
    // The client thread reports the end (event 1) with the stop reason.
}

// The reason is stored before the flag that ends the loop in Run.
void RtpDirectClient::StopWith(int why)
{
    m_client.m_stopReason = why;
    m_client.m_stopRequested = true;
}

// Starts the connection without waiting for it. A connect that finishes at once goes on to
// Connected; one still under way leaves state 1, and Run then calls WaitConnected on its next
// turns.
void RtpDirectClient::StartConnect()
{
    m_connState = 1;
    m_client.m_connState = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_url.remote_port));
    // inet_pton takes only a numeric IPv4 address here, so a host name ends the client with the
    // socket reason.
    if (inet_pton(AF_INET, m_url.remote_host.c_str(), &to.sin_addr) != 1) {
        m_connState = 0;
        StopWith(RTSP_REASON_SOCKET);
        return;
    }
    int r = connect(m_client.m_socket, reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (r == 0) {
        Connected();
    } else if (errno != EINPROGRESS && errno != EWOULDBLOCK && errno != EAGAIN) {
        m_connState = 0;
        m_client.m_connState = 0;
        StopWith(RTSP_REASON_SOCKET);
    }
}

// One wait of up to 100 ms for the pending connect. A timeout or an interrupted poll leaves state
// 1, so Run comes back here after looking at the stop flag.
void RtpDirectClient::WaitConnected()
{
    pollfd p{m_client.m_socket, POLLOUT, 0};
    int r = poll(&p, 1, 100);
    if (r < 0) {
        if (errno != EINTR) {
            rtsp_log("[%s.%d]select  %d err[%d,%s]\n", "CRtspClient::RTPThread", __LINE__,
                     m_client.m_socket, errno, strerror(errno));
            StopWith(RTSP_REASON_NONE);
        }
        return;
    }
    if (r == 0)
        return;
    int err = 0;
    socklen_t len = sizeof err;
    // A socket also wakes the poll when its connect failed. SO_ERROR tells the two apart: it is 0
    // on success and, for example, ECONNREFUSED when the peer refused.
    getsockopt(m_client.m_socket, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP))) {
        m_client.m_secNoFrame = 0;
        Connected();
    } else {
        m_connState = 0;
        m_client.m_connState = 0;
        StopWith(RTSP_REASON_SOCKET);
    }
}

// Both states and m_recvSocket are set before the event goes out. From then on PollSet lists the
// TCP connection alone.
void RtpDirectClient::Connected()
{
    m_connState = 2;
    m_client.m_connState = 2;
    m_recvSocket = m_client.m_socket;
    m_client.DeliverFrame(2, RTSP_EVENT_CONNECTED, 0, 0, nullptr, 0);
}

// Fills fds and what in step, so what[i] says how to read fds[i]. A descriptor is listed once
// under its first kind; the video socket is added first, so a stream that shares it is read as
// video.
int RtpDirectClient::PollSet(CH264RtpSession *video, pollfd *fds, int *what) const
{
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
    // The TCP connection, or every session's sockets once.
    if (m_recvSocket >= 0) {
        add(m_recvSocket, kPollTcp);
        return n;
    }
    if (video)
        add(video->RtpSocket(), kPollVideoRtp);
    for (int i = 0; i < m_streamCount; ++i) {
        if (!m_streams[i].session)
            continue;
        add(m_streams[i].session->RtpSocket(), 2 * i + kPollStreamRtp);
        // Stream 1's RTCP socket gets kind 2 * 1 + 1 = 3, which Readable turns back into stream 3
        // / 2 = 1 and remainder 1.
        add(m_streams[i].session->RtcpSocket(), 2 * i + kPollStreamRtcp);
    }
    return n;
}

// The video session may also be one of the streams; it is left out of the loop so that it is
// released once per call.
void RtpDirectClient::ReleaseHeld(CH264RtpSession *video, bool all)
{
    if (video)
        video->ReleaseHeld(all);
    for (int i = 0; i < m_streamCount; ++i)
        if (m_streams[i].session && m_streams[i].session != video)
            m_streams[i].session->ReleaseHeld(all);
}

int RtpDirectClient::ReceivePass(CH264RtpSession *video, int timeoutMs)
{
    pollfd fds[kPollMax];
    int what[kPollMax];
    int n = PollSet(video, fds, what);
    // Done before the poll, so held packets are looked at even on passes where nothing arrives.
    ReleaseHeld(video, false);
    // With no sockets listed, poll just sleeps for the timeout, which keeps Run from spinning.
    int r = poll(fds, static_cast<nfds_t>(n), timeoutMs);
    if (r < 0) {
        if (errno != EINTR) {
            rtsp_log("[%s.%d]select  %d err[%d,%s]\n", "CRtspClient::RTPThread", __LINE__,
                     n > 0 ? fds[0].fd : -1, errno, strerror(errno));
            StopWith(RTSP_REASON_SOCKET);
        }
        return -1;
    }
    for (int i = 0; i < n && r > 0; ++i) {
        // Errors and hang-ups count as readable, so that the read meets the condition.
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP))
            Readable(video, what[i]);
    }
    return r > 0 ? 1 : 0;
}

void RtpDirectClient::Readable(CH264RtpSession *video, int kind)
{
    if (kind == kPollTcp) {
        ReceiveOverTcp();
    } else if (kind == kPollVideoRtp) {
        // Payload type 0 (PCMU) is a payload type like any other.
        if (video->PayloadType() >= 0)
            video->ReadRtp(true);
    } else {
        // The session needs no null check, since PollSet lists only streams that have one.
        CH264RtpSession *s = m_streams[kind / 2].session;
        if (kind % 2 == kPollStreamRtp) {
            if (s->PayloadType() >= 0)
                s->ReadRtp(true);
        } else {
            s->ReadRtcp();
        }
    }
}

void RtpDirectClient::TakeStreamChange(CH264RtpSession *video)
{
    if (!m_client.m_streamChange.Waiting())
        return;
    // The packets that came before the change are still the old stream's;
    // a bounded number of rounds, so that a flood cannot hold it off.
    if (m_connState != 1) {
        for (int round = 0; round < 64 && !m_client.m_stopRequested; ++round) {
            if (ReceivePass(video, 0) <= 0)
                break;
        }
        // Held packets belong to the old stream too, so they all go out before the change is
        // applied.
        ReleaseHeld(video, true);
    }
    m_client.m_streamChange.ApplyWaiting();
}
