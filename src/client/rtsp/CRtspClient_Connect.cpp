// The TCP connection and the client thread.
#include "CRtspClient.h"

#include "rtsp_api_watchdog.h"

#include "rtsp_clock.h"
#include "rtsp_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Opens and closes the TCP connection and runs the client's thread, from waiting for the start
// signal to the final RTSP_EVENT_ENDED. Connect leaves a connection still under way at m_connState
// 1, and the thread's loop must bring it to 2 before the request script begins. A connected pass
// then sends at most one script step, does the once-a-second checks, flushes unsent bytes and
// waits for input in ReceivePass. Other threads steer the loop through flags it looks at between
// passes. CloseSocket closes with zero linger, which discards unsent data, so SendTeardownAndWait
// has to come before it if the server is to get the TEARDOWN.
void CRtspClient::CloseSocket()
{
    jthread::JLocker<jthread::JMutex> lock(m_socketLock);
    if (m_socket >= 0) {
        linger lg{1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        close(m_socket);
        m_socket = -1;
    }
}

// Returns 0 both when the connection stands and when it is still being made; m_connState tells the
// two apart (2 or 1). With a socket already open it does nothing, so a second call cannot leak the
// first descriptor.
int CRtspClient::Connect()
{
    jthread::JLocker<jthread::JMutex> lock(m_socketLock);
    if (m_socket >= 0)
        return 0;
    int family = m_serverLen ? m_server.ss_family : AF_INET;
    int s = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        rtsp_log("[%x]connect error %d,%s\n", m_handle, errno, strerror(errno));
        return -1;
    }
    int on = 1;
    bool tcp = rtsp_transport_is_tcp(m_transport);
    // Linux counts keep-alive times in whole seconds.
    int idle = tcp ? 5 : 60;
    int intvl = 1;
    // Outside queue mode the limit set by RTSP_CTRL_QUEUE_LIMIT also sizes the kernel's receive
    // buffer, so a new limit reaches the socket only at the next connect. The size is set before
    // connect because TCP settles its window scaling during the handshake.
    int rcvbuf = m_queueMode ? 65535 : m_queueLimit;
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0) {
        close(s);
        return -1;
    }
    m_connState = 1;
    if (connect(s, reinterpret_cast<const sockaddr *>(&m_server), m_serverLen) == 0) {
        m_socket = s;
        m_connState = 2;
        DeliverFrame(2, RTSP_EVENT_CONNECTED, 0, 0, nullptr, 0);
        return 0;
    }
    // The usual outcome for a non-blocking socket. m_connState stays 1 and the client thread polls
    // for the result.
    if (errno == EINPROGRESS || errno == EAGAIN || errno == EINTR) {
        m_socket = s;
        return 0;
    }
    m_connState = 0;
    rtsp_log("[%x]connect error %d,%s\n", m_handle, errno, strerror(errno));
    close(s);
    return -1;
}

void CRtspClient::RestartScript()
{
    // The server asked for Digest: the script starts again from OPTIONS.
    for (int i = 0; i < 10 && !m_stopRequested; ++i)
        rtsp_sleep(0, 100000);
    m_restartPending = false;
    m_scriptPos = 0;
    m_outstanding = false;
    jthread::JLocker<jthread::JMutex> lock(m_pendingLock);
    m_pending.clear();
}

// The position moves on before the request is sent, so a step that leaves m_outstanding clear is
// simply followed by the next letter on the next pass.
void CRtspClient::RunScriptStep()
{
    char letter = m_script[m_scriptPos];
    ++m_scriptPos;
    switch (letter) {
    case 'o':
        SendOptions();
        break;
    case 'd':
        SendDescribe();
        break;
    case 'v':
        SendSetup(MEDIUM_VIDEO);
        break;
    case 'a':
        SendSetup(MEDIUM_AUDIO);
        break;
    case 'A':
        SendSetup(MEDIUM_APPLICATION);
        break;
    case 't':
        SendSetup(MEDIUM_BACKCHANNEL);
        break;
    case 'p':
        SendPlay();
        break;
    default:
        break;
    }
}

// Runs when the tick second changes and counts in calls, not in measured time. The counters are
// raised here and must be cleared elsewhere when frames and key frames arrive, otherwise a healthy
// stream would be reported as dead.
void CRtspClient::Supervise()
{
    if (!m_playing) {
        ++m_secNoPlay;
        m_secNoFrame = m_secNoKey = 0;
        if (m_secNoPlay > 60) {
            // Setting 60 makes the increment below reach 61, so the 61st call in a row without
            // PLAY reports RTSP_REASON_NO_DATA through the same branch as a silent stream.
            m_secNoFrame = 60;
            m_secNoPlay = 0;
        }
    } else {
        m_secNoPlay = 0;
    }
    ++m_secNoFrame;
    ++m_secNoKey;
    if (m_secNoFrame > 60) {
        m_secNoFrame = m_secNoKey = 0;
        // Both counters restart after a report, so a stream that stays silent is reported again
        // only after another full period.
        ReportError(RTSP_REASON_NO_DATA);
    } else if (m_secNoKey > 40) {
        m_secNoFrame = m_secNoKey = 0;
        ReportError(RTSP_REASON_NO_DATA);
    }
    // A paused replay sends no frames by intention. Clearing the counters on each call keeps them
    // from ever reaching the limits during a pause, and the full allowance is there again when it
    // resumes.
    if (m_replay) {
        std::lock_guard<std::mutex> lock(m_repLock);
        if (m_rep.userPause || m_rep.queuePause)
            m_secNoFrame = m_secNoKey = 0;
    }
}

// Without a session id the server holds nothing to tear down. Otherwise this returns once the
// TEARDOWN is acknowledged, the connection fails, or about two seconds have passed.
void CRtspClient::SendTeardownAndWait()
{
    if (m_sessionId.empty())
        return;
    // The close that follows is abortive, which throws away whatever the
    // server has not yet acknowledged. Behind a talk block still in flight,
    // Nagle would hold the request back; a server that reads late keeps it
    // in our queue while its packets still come in. So the request goes out
    // at once, and the wait is for the server to have taken every byte (or
    // for its close), not for the next packet that arrives.
    int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SendTeardown();
    uint32_t s0, u0, s, u;
    tick_clock(&s0, &u0);
    // The microsecond difference has to be signed, because it goes negative when the second rolls
    // over: from 10 s 900000 to 11 s 100000 it is 1000 - 800 = 200 ms.
    auto elapsedMs = [&] {
        tick_clock(&s, &u);
        return static_cast<int>((s - s0) * 1000 +
                                (static_cast<int>(u) - static_cast<int>(u0)) / 1000);
    };
    while (elapsedMs() < 2000) {
        bool buffered;
        {
            jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
            if (m_socket < 0)
                return;
            if (!m_sendBuf.empty() && FlushSend() != 0)
                return;
            buffered = !m_sendBuf.empty();
            int unacknowledged = 0;
            // SIOCOUTQ counts only bytes the kernel already has, so it means something only once
            // m_sendBuf is empty. Zero means the peer has acknowledged everything.
            if (!buffered &&
                (ioctl(m_socket, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0))
                return;
        }
        // Acknowledgements wake no one: a short sleep between looks, cut
        // short by the server's close.
        pollfd p{m_socket, static_cast<short>(buffered ? POLLOUT : 0), 0};
        int r = poll(&p, 1, buffered ? 50 : 5);
        if (r < 0 && errno != EINTR)
            return;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return;
    }
}

// The caller sets its flag first. Taking the mutex here means the thread is either before its
// check of the flags or already waiting, so the notification cannot fall between the two.
void CRtspClient::Wake()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake.notify_all();
}

void *CRtspClient::Thread()
{
    rtsp_mark_library_thread();
    ThreadStarted();
    if (m_rtp.Active()) {
        m_streamChange.ReaderStarted();
        m_rtp.Run();
        m_streamChange.ReaderEnded();
        DeliverFrame(2, RTSP_EVENT_ENDED, 0, m_stopReason, nullptr, 0);
        return nullptr;
    }
    m_scriptPos = 0;
    m_outstanding = false;
    m_secNoFrame = m_secNoKey = m_secNoPlay = 0;
    {
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        while (!m_autoStart && !m_startRequested && !m_stopRequested)
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
    }
    // From here on this thread reads the media sessions; before, a caller
    // may change the video session itself.
    m_streamChange.ReaderStarted();
    // A stop that came during the wait skips the connect, and the loop below then ends on its
    // first pass.
    if (!m_stopRequested) {
        Connect();
        m_started = true;
        m_secNoFrame = m_secNoKey = m_secNoPlay = 0;
    }
    for (;;) {
        TakeStreamChange();
        if (m_stopRequested) {
            int r = m_stopReason;
            // TEARDOWN is sent only over an established connection, and not when the stop reason
            // says the connection itself is gone.
            if (r != RTSP_REASON_CLOSED && r != RTSP_REASON_SOCKET && m_connState == 2)
                SendTeardownAndWait();
            break;
        }
        if (m_socket < 0) {
            m_connState = 0;
            break;
        }
        if (m_connState == 1) {
            // The wait is capped at 100 ms so that a stop request is noticed while the server has
            // not yet answered.
            pollfd p{m_socket, POLLOUT, 0};
            int r = poll(&p, 1, 100);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
                m_connState = 0;
                ReportError(r < 0 ? RTSP_REASON_SOCKET : RTSP_REASON_NONE);
                CloseSocket();
                continue;
            }
            if (r > 0) {
                // Writable only means that the attempt is over; SO_ERROR tells whether it
                // succeeded.
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    m_connState = 0;
                    rtsp_log("[%x]connect error %d,%s\n", m_handle, err, strerror(err));
                    CloseSocket();
                    continue;
                }
                m_connState = 2;
                DeliverFrame(2, RTSP_EVENT_CONNECTED, 0, 0, nullptr, 0);
                m_secNoPlay = 0;
            }
            continue;
        }
        // Done before the script step, so that OPTIONS goes out again in this same pass.
        if (m_restartPending)
            RestartScript();
        // One request at a time: the next step waits until m_outstanding is cleared. The script
        // has seven letters, and position 7 is the terminator, which RunScriptStep passes over
        // before the position stops at 8.
        if (!m_outstanding && m_scriptPos < 8)
            RunScriptStep();
        uint32_t sec, usec;
        tick_clock(&sec, &usec);
        m_tickSec = sec;
        m_tickMs = usec / 1000;
        if (sec != m_lastSecond) {
            m_lastSecond = sec;
            MediaTick();
            Supervise();
        }
        if (m_playing) {
            SyncChannels();
            ReplayFlowControl();
        }
        FlushSend();
        MediaReleaseHeld();
        ReceivePass(10);
    }
    m_streamChange.ReaderEnded();
    DeliverFrame(2, RTSP_EVENT_ENDED, 0, m_stopReason, nullptr, 0);
    return nullptr;
}

int CRtspClient::ReceivePass(int timeoutMs)
{
    pollfd fds[64];
    int kinds[64];
    // Slot 0 is the RTSP connection, marked with kind -1; media sockets fill the rest, at most 63,
    // with kinds[i] naming the owner of fds[i].
    fds[0] = pollfd{m_socket, POLLIN, 0};
    kinds[0] = -1;
    int n = 1 + MediaPollFds(fds + 1, 63, kinds + 1);
    int r = poll(fds, static_cast<nfds_t>(n), timeoutMs);
    if (r < 0) {
        if (errno == EINTR)
            return 0;
        rtsp_log("[%s.%d]poll  %d err[%d,%s]\n", "CRtspClient::Thread", 1, m_socket, errno,
                 strerror(errno));
        ReportError(RTSP_REASON_SOCKET);
        return -1;
    }
    if (r == 0)
        return 0;
    // Error and hang-up also lead to a read, since reading is what brings out the last data and
    // then the close.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        ReadMessages();
    for (int i = 1; i < n; ++i) {
        if (fds[i].revents & (POLLIN | POLLERR))
            MediaReadable(kinds[i]);
    }
    return 1;
}

void CRtspClient::TakeStreamChange()
{
    if (!m_streamChange.Waiting())
        return;
    // What had come before the change is still the old stream's; a bounded
    // number of rounds, so that a flood cannot hold the change off.
    for (int round = 0; round < 64 && m_connState == 2 && !m_stopRequested; ++round) {
        if (ReceivePass(0) <= 0)
            break;
    }
    // Packets still held back belong to the old settings too, so all of them are released before
    // the change is applied.
    MediaReleaseHeld(true);
    m_streamChange.ApplyWaiting();
}
