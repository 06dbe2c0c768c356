/*
 * Opens, starts, stops and resets an RTSP client that runs on its own thread or is driven over the
 * caller's sockets. For an RTSP URL, Open fills in server, wanted media, sessions and credentials
 * and moves m_openState from 0 over 1 to 2, the state Start demands. Stop joins the thread, closes
 * the socket, deletes the sessions and returns to state 0 through ResetState, so that Open can be
 * called again. ReportError asks for a stop by flag and does not perform it.
 */
#include "CRtspClient.h"

#include "rtsp_auth_challenge.h"
#include "rtsp_base64.h"
#include "rtsp_clock.h"
#include "rtsp_log.h"
#include "rtsp_sdp.h"
#include "rtsp_string.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

CRtspClient::CRtspClient()
{
    for (int i = 0; i < kChannelPlaces; ++i)
        m_wantedCh[i] = m_serverCh[i] = kFreePlace;
}

// Stop comes first so that the client's thread has ended before the queue is emptied. ResetState
// leaves the queue alone, so frames still waiting are freed here.
CRtspClient::~CRtspClient()
{
    Stop();
    rtsp_url_clear(&m_url);
    jthread::JLocker<jthread::JMutex> lock(m_queueLock);
    for (auto &e : m_queue)
        rtsp_free(e.data);
    m_queue.clear();
    m_queueBytes = 0;
}

// The three setters share m_context: the context given last serves all callbacks.
void CRtspClient::SetCallback(RtspCallback cb, void *context)
{
    m_callback = cb;
    m_context = context;
}

void CRtspClient::SetCallbackEx(RtspCallbackEx cb, void *context)
{
    m_callbackEx = cb;
    m_context = context;
}

void CRtspClient::SetDataCallback(RtspDataCallback cb, void *context)
{
    m_dataCallback = cb;
    m_context = context;
}

// The server's address: the first IPv4 address of the answer, else its
// first IPv6 address.
static bool resolve_server(const char *host, sockaddr_storage *out, socklen_t *outLen)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (!host || getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    const addrinfo *v4 = nullptr, *v6 = nullptr;
    for (const addrinfo *a = res; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && !v4) {
            in_addr ip = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr;
            // The wildcard and broadcast addresses cannot be a server, so the search goes on to
            // the next answer.
            if (ip.s_addr != 0 && ip.s_addr != 0xFFFFFFFFu)
                v4 = a;
        } else if (a->ai_family == AF_INET6 && !v6) {
            const in6_addr &ip = reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr;
            if (!IN6_IS_ADDR_UNSPECIFIED(&ip))
                v6 = a;
        }
    }
    const addrinfo *pick = v4 ? v4 : v6;
    bool ok = pick && pick->ai_addrlen <= sizeof *out;
    if (ok) {
        memset(out, 0, sizeof *out);
        memcpy(out, pick->ai_addr, pick->ai_addrlen);
        *outLen = pick->ai_addrlen;
    }
    freeaddrinfo(res);
    return ok;
}

// Prepares the client without connecting its socket here. Works from state 0 alone; the failures
// found in this method call Stop, which clears what was set up so far.
int CRtspClient::Open(const char *url, int transport, const char *user, const char *password)
{
    if (m_openState != 0)
        return -1;
    m_openState = 1;
    m_secNoFrame = m_secNoKey = m_secNoPlay = 0;
    if (url && (strstr(url, "rtp://") || strstr(url, "RTP://")) && !strstr(url, "rtsp://") &&
        !strstr(url, "RTSP://"))
        return m_rtp.Open(url);
    if (!url || (!strstr(url, "rtsp://") && !strstr(url, "RTSP://"))) {
        Stop();
        return -1;
    }
    if (parse_rtsp_url(url, &m_url) != 0) {
        rtsp_log("[%x]bad url\n", m_handle);
        Stop();
        return -1;
    }

    int f = m_openFlags;
    m_replay = f & RTSP_OPEN_REPLAY;
    int mediaFlags = f & (RTSP_OPEN_VIDEO | RTSP_OPEN_AUDIO | RTSP_OPEN_APPLICATION);
    if (mediaFlags) {
        m_media[MEDIUM_VIDEO].wanted = f & RTSP_OPEN_VIDEO;
        m_media[MEDIUM_AUDIO].wanted = f & RTSP_OPEN_AUDIO;
        m_media[MEDIUM_APPLICATION].wanted = f & RTSP_OPEN_APPLICATION;
    } else {
        // With no medium flag set, video and audio are both wanted.
        m_media[MEDIUM_VIDEO].wanted = true;
        m_media[MEDIUM_AUDIO].wanted = true;
    }
    // A back channel brings audio with it, even if the flags name other media alone.
    if (f & RTSP_OPEN_BACKCHANNEL) {
        m_media[MEDIUM_BACKCHANNEL].wanted = true;
        m_media[MEDIUM_AUDIO].wanted = true;
        if (!mediaFlags)
            m_reopenAllowed = false;
    }
    if (f & (RTSP_OPEN_MANUAL_START | RTSP_OPEN_REPLAY))
        m_autoStart = false;
    if (f & RTSP_OPEN_QUEUE) {
        // Queued frames outlive the callback and are freed one by one, so each needs a buffer of
        // its own.
        m_queueMode = true;
        m_openFlags |= RTSP_OPEN_OWN_BUFFERS;
    }
    if ((f & RTSP_OPEN_NO_REOPEN) || m_replay)
        m_reopenAllowed = false;

    if (strcmp(m_url.scheme, "rtsp") != 0 && strcmp(m_url.scheme, "RTSP") != 0) {
        Stop();
        return -1;
    }
    if (!resolve_server(m_url.host, &m_server, &m_serverLen)) {
        rtsp_log("[%x]cannot resolve the server address\n", m_handle);
        Stop();
        return -1;
    }
    int port = m_url.port ? atoi(m_url.port) : 0;
    // A missing port, 0 and 65536 all become 554, as the low 16 bits alone count.
    m_serverPort = (port & 0xFFFF) == 0 ? 554 : port & 0xFFFF;
    if (m_server.ss_family == AF_INET) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&m_server);
        m_serverAddr = v4->sin_addr;
        v4->sin_port = htons(static_cast<uint16_t>(m_serverPort));
    } else {
        reinterpret_cast<sockaddr_in6 *>(&m_server)->sin6_port =
            htons(static_cast<uint16_t>(m_serverPort));
        // The media sessions send and receive UDP over IPv4 only.
        if (!rtsp_transport_is_tcp(transport)) {
            rtsp_log("[%x]an IPv6 server is reached over the TCP transport only\n", m_handle);
            Stop();
            return -1;
        }
    }

    // The request URL needs at least one character behind "://".
    m_requestUrl = rtsp_request_url(url);
    if (m_requestUrl.find("://") == std::string::npos ||
        m_requestUrl.size() <= m_requestUrl.find("://") + 3) {
        Stop();
        return -1;
    }
    // Room for the largest interleaved frame, 4 header bytes plus a 16-bit length of data, and
    // 1024 bytes more.
    m_recv.assign(4 + 65535 + 1024, 0);
    m_recvFill = m_recvRead = 0;
    m_transport = transport;

    // Runs after the flags, server and transport are settled; one session that cannot be created
    // fails the whole open.
    for (int m = 0; m < MEDIUM_COUNT; ++m) {
        if (m_media[m].wanted && CreateMediaSession(static_cast<Medium>(m)) != 0) {
            Stop();
            return -1;
        }
    }

    // Credentials of the URL serve when the caller gives none.
    if ((!user || !*user) && m_url.user) {
        user = m_url.user;
        password = m_url.password;
    }
    if (user && *user) {
        // The user name goes quoted into the Digest header.
        if (!rtsp_header_safe(user)) {
            rtsp_log("[%x]user name with CR, LF or quote refused\n", m_handle);
            Stop();
            return -1;
        }
        m_hasUser = true;
        m_user = user;
        m_password = password ? password : "";
        std::string plain = m_user + ":" + m_password;
        char *token =
            base64_encode(reinterpret_cast<const unsigned char *>(plain.data()), plain.size());
        if (token) {
            // The Basic token is prepared here once from user:password.
            m_basicToken = token;
            free(token);
        }
    }
    memcpy(m_script, "odvaAtp", 8);
    m_openState = 2;
    return 0;
}

// Starts the thread of an opened client; fails in any state but 2.
int CRtspClient::Start()
{
    if (m_openState != 2)
        return -1;
    // A client on the caller's sockets is driven by RTSP_CTRL_PUMP alone.
    if (m_rtp.Active() && m_rtp.SocketsGiven())
        return 0;
    return JThread::Start();
}

// Puts the members back to their starting values for the next Open. The thread must have ended and
// the sessions be deleted before, as Stop does. Callbacks, open flags, the frame queue and
// m_wantedCh are kept. The locks are taken one after another, never nested.
void CRtspClient::ResetState()
{
    m_requestUrl.clear();
    rtsp_url_clear(&m_url);
    m_serverAddr = in_addr{};
    m_server = sockaddr_storage{};
    m_serverLen = 0;
    m_serverPort = 554;
    m_contentBase.clear();
    {
        jthread::JLocker<jthread::JMutex> lock(m_sdpLock);
        m_sdp.reset();
        for (auto &m : m_media)
            m = MediaState();
    }
    m_user.clear();
    m_password.clear();
    m_hasUser = false;
    m_basicToken.clear();
    m_digest = false;
    m_realm.clear();
    m_nonce.clear();
    m_transport = 0;
    m_openState = 0;
    m_connState = 0;
    m_started = false;
    m_recv.clear();
    m_recv.shrink_to_fit();
    m_recvFill = m_recvRead = 0;
    m_cutter.Reset();
    m_parsed.clear();
    memcpy(m_script, "odvaAtp", 8);
    m_scriptPos = 0;
    m_outstanding = false;
    m_outstandingCSeq = -1;
    m_restartPending = false;
    m_sessionId.clear();
    m_sessionTimeout = 60;
    m_hasGetParameter = m_hasSetParameter = false;
    m_playing = false;
    m_setupDone = false;
    m_lastKeepAlive = 0;
    m_stopRequested = false;
    m_stopReason = 0;
    m_secNoFrame = m_secNoKey = m_secNoPlay = 0;
    m_lastSecond = 0;
    m_lastFrameNo = 0;
    m_lost = true;
    m_videoSetUp = false;
    m_replay = false;
    m_autoStart = true;
    m_startRequested = false;
    m_reopenAllowed = true;
    {
        std::lock_guard<std::mutex> lock(m_repLock);
        m_rep = ReplayState();
    }
    {
        jthread::JLocker<jthread::JMutex> lock(m_channelLock);
        // The server's channels are forgotten while m_wantedCh stays; with both counters at 0,
        // nothing counts as handled on the next connection.
        for (int &c : m_serverCh)
            c = kFreePlace;
        m_addHandled = m_delHandled = 0;
    }
    m_rtp.Reset();
    {
        jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
        m_sendBuf.clear();
        m_cseq = 0;
    }
    jthread::JLocker<jthread::JMutex> lock(m_pendingLock);
    m_pending.clear();
}

// The order matters: the flag and Wake let the thread leave its loop, Join waits for it, and then
// the socket and sessions it was using can go.
void CRtspClient::Stop()
{
    m_stopRequested = true;
    Wake();
    // Join waits for the thread's end itself; a thread that never ran (or
    // runs on the caller's sockets) is no wait at all.
    Join();
    {
        jthread::JLocker<jthread::JMutex> lock(m_socketLock);
        if (m_socket >= 0) {
            // Zero linger makes close drop unsent data and reset the connection instead of
            // waiting.
            linger lg{1, 0};
            setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            close(m_socket);
            m_socket = -1;
        }
    }
    DeleteMediaSessions();
    m_rtp.DeleteStreams();
    // Saved because ResetState sets m_stopReason to 0.
    int reason = m_stopReason;
    ResetState();
    // The last reason stays readable until the next open.
    m_stopReason = reason;
}

// Reports an error to the data callback and then requests a stop, unless the callback answers with
// a nonzero value. Reason 0 means no error and is ignored.
void CRtspClient::ReportError(int reason)
{
    if (reason == 0)
        return;
    bool veto = m_dataCallback && SendEvent(RTSP_EVENT_ERROR, reason) != 0;
    if (veto)
        return;
    // A client the watchdog will not re-open, and a paused replay, outlast
    // a silent stream.
    if (reason == RTSP_REASON_NO_DATA) {
        bool paused;
        {
            // Both pause flags are read under one lock, which is released before the decision.
            std::lock_guard<std::mutex> lock(m_repLock);
            paused = m_rep.userPause || m_rep.queuePause;
        }
        if (!m_reopenAllowed || (m_replay && paused))
            return;
    }
    m_stopReason = reason;
    m_stopRequested = true;
}

// Tells the callback and ignores its answer; unlike ReportError it does not lead to a stop.
void CRtspClient::ReportEvent(int reason)
{
    if (m_dataCallback)
        SendEvent(RTSP_EVENT_ERROR, reason);
}

const char *CRtspClient::RequestName(int kind)
{
    // The kind is the index, so the order must match the request kinds: 8 is "Play" and 14
    // "TearDown". Kinds outside 0 to 14 give an empty name, not a null pointer.
    static const char *const kNames[] = {
        "",     "Options", "Describe",     "Setup",        "SetupV", "SetupA", "app",     "talk",
        "Play", "PAUSE",   "GetParameter", "SetParameter", "AddCh",  "DecCh",  "TearDown"};
    if (kind < 0 || kind >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return "";
    return kNames[kind];
}
