// Building and sending the requests, the send buffer, and the authorization
// headers.
#include "CRtspClient.h"

#include "rtsp_digest.h"
#include "rtsp_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

// It ends in CRLF because SendRequest() pastes it between other header lines as it stands.
static const char kUserAgent[] =
    "User-Agent: LibVLC/2.0.3 (LIVE555 Streaming Media v2011.12.23)\r\n";
static const char kBackchannelTag[] = "www.onvif.org/ver20/backchannel";

// The interleaved packets share the send buffer with the requests; a packet
// that does not fit below this size is dropped whole.
static constexpr size_t kInterleavedLimit = 1024;

// Counts in 16 bits, so 65535 is followed by 0. SendRequest() calls this with m_sendLock already
// held, which works only because the mutex is recursive.
int CRtspClient::NextCSeq()
{
    jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
    m_cseq = static_cast<uint16_t>(m_cseq + 1);
    return m_cseq;
}

// Digest goes before Basic, and with neither set the result is empty and the request goes out
// without the header. The method enters the digest response, so the line is built anew for every
// request and cannot be kept for the next one.
std::string CRtspClient::Authorization(const char *method) const
{
    if (m_digest) {
        HASHHEX ha1, response;
        DigestCalcHA1("", m_user.c_str(), m_realm.c_str(), m_password.c_str(), m_nonce.c_str(), "",
                      ha1);
        DigestCalcResponse(ha1, m_nonce.c_str(), "", "", "", method, m_requestUrl.c_str(), nullptr,
                           response);
        return "Authorization: Digest username=\"" + m_user + "\", realm=\"" + m_realm +
               "\", nonce=\"" + m_nonce + "\", uri=\"" + m_requestUrl + "\", response=\"" +
               response + "\"\r\n";
    }
    if (!m_basicToken.empty())
        return "Authorization: Basic " + m_basicToken + "\r\n";
    return std::string();
}

// The text is put together as request line, CSeq, User-Agent, before, Authorization, after and a
// blank line; there is no body. Both before and after must be empty or whole lines ending in CRLF,
// or the headers behind them run together. When queueing fails, -1 comes back with nothing added
// to the send buffer, though the CSeq is used up.
int CRtspClient::SendRequest(int kind, const char *method, const std::string &lineUrl,
                             const std::string &before, const std::string &after, int wait,
                             bool outstanding)
{
    // The watchdog's keep-alive and the client thread both send: CSeq, the
    // pending entry and the text stay in one order on the wire.
    jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
    int cseq = NextCSeq();
    std::string req;
    req.reserve(512);
    req += method;
    req += ' ';
    req += lineUrl;
    req += " RTSP/1.0\r\nCSeq: ";
    req += std::to_string(cseq);
    req += "\r\n";
    req += kUserAgent;
    req += before;
    req += Authorization(method);
    req += after;
    req += "\r\n";
    // Entered before it is sent, so that no reply can overtake its entry.
    if (QueueRequest(kind, cseq, wait) != 0)
        return -1;
    // Only one CSeq is remembered here, so a later outstanding request replaces the earlier one.
    // Keep-alives pass false and leave it alone; CheckKeepAlive() sends none while m_outstanding
    // is set.
    if (outstanding) {
        m_outstanding = true;
        m_outstandingCSeq = cseq;
    }
    return SendText(req.data(), static_cast<int>(req.size()));
}

// An empty control or one starting with '*' stands for the whole presentation and yields the base.
// A relative control such as "track1" is appended behind a slash.
std::string CRtspClient::SetupUrl(const MediaState &m) const
{
    const std::string &base = m_contentBase.empty() ? m_requestUrl : m_contentBase;
    if (m.control.empty() || m.control[0] == '*')
        return base;
    // A scheme separator marks an absolute URL, which must not be joined to the base.
    if (m.control.find(":/") != std::string::npos)
        return m.control;
    return base + "/" + m.control;
}

int CRtspClient::SendOptions()
{
    // Once playing, an OPTIONS is a keep-alive that the script does not wait for.
    int wait = m_playing ? 0 : 1;
    return SendRequest(REQ_OPTIONS, "OPTIONS", m_requestUrl, "", "", wait, !m_playing);
}

int CRtspClient::SendDescribe()
{
    std::string after;
    if (m_openFlags & RTSP_OPEN_BACKCHANNEL)
        after = std::string("Require: ") + kBackchannelTag + "\r\n";
    return SendRequest(REQ_DESCRIBE, "DESCRIBE", m_requestUrl, "Accept: application/sdp\r\n", after,
                       1, true);
}

// Returns 0 without sending when the medium is not wanted or not present, so 0 does not prove that
// a SETUP went out.
int CRtspClient::SendSetup(Medium medium)
{
    MediaState &m = m_media[medium];
    if (!m.wanted || !m.present)
        return 0;
    // Indexed by medium, like m_media: the order of this table has to follow the Medium values.
    static const int kKinds[] = {REQ_SETUP_VIDEO, REQ_SETUP_AUDIO, REQ_SETUP_APPLICATION,
                                 REQ_SETUP_BACKCHANNEL};
    char line[128];
    int p = m.port;
    // Over TCP the port field serves as the interleaved channel number: 2 gives the pair 2-3.
    if (rtsp_transport_is_tcp(m_transport)) {
        snprintf(line, sizeof line, "Transport: RTP/AVP/TCP;unicast;interleaved=%d-%d\r\n", p,
                 p + 1);
    } else if (m_transport == RTSP_TRANSPORT_MULTICAST) {
        // The backchannel borrows the audio medium's multicast port; a port of 0 falls back to the
        // medium's own one.
        int mp =
            medium == MEDIUM_BACKCHANNEL ? m_media[MEDIUM_AUDIO].multicast_port : m.multicast_port;
        if (mp == 0)
            mp = p;
        snprintf(line, sizeof line, "Transport: RTP/AVP;multicast;client_port=%d-%d\r\n", mp,
                 mp + 1);
    } else {
        snprintf(line, sizeof line, "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n", p, p + 1);
    }
    std::string before = line;
    // Without a session id yet, the line is left out; once there is one, the further SETUPs name
    // it so that they join the same session.
    if (!m_sessionId.empty())
        before += "Session: " + m_sessionId + "\r\n";
    std::string after = m_replay ? "Require: onvif-replay\r\n" : "";
    if (medium == MEDIUM_VIDEO)
        m_videoSetUp = true;
    return SendRequest(kKinds[medium], "SETUP", SetupUrl(m), before, after, 1, true);
}

// Notes each value as sent under the same lock that reads it, so a change made afterwards still
// differs and makes ReplayFlowControl() ask for another PLAY. The caller must not hold m_repLock,
// which is not recursive.
std::string CRtspClient::ReplayPlayHeaders()
{
    std::string h = "Require: onvif-replay\r\n";
    char buf[96];
    std::lock_guard<std::mutex> lock(m_repLock);
    // The Range goes out once per seek. A PLAY without it goes on from where the stream stands.
    if (m_rep.seekCounter != m_rep.seekCounterSent) {
        snprintf(buf, sizeof buf, "Range: clock=%04d%02d%02dT%02d%02d%02d.%03dZ-\r\n", m_rep.year,
                 m_rep.month, m_rep.day, m_rep.hour, m_rep.minute, m_rep.second, m_rep.millis);
        h += buf;
        m_rep.seekCounterSent = m_rep.seekCounter;
    }
    h += m_rep.rateControl ? "Rate-Control: yes\r\n" : "Rate-Control: no\r\n";
    m_rep.rateControlSent = m_rep.rateControl;
    if (m_rep.intraOnly)
        h += "Frames: intra\r\n";
    m_rep.intraOnlySent = m_rep.intraOnly;
    // A scale of 0 leaves the line out; 2 is written as "2.0".
    if (m_rep.scale != 0) {
        snprintf(buf, sizeof buf, "Scale: %.01f\r\n", static_cast<double>(m_rep.scale));
        h += buf;
    }
    m_rep.scaleSent = m_rep.scale;
    m_rep.scaleGivenSent = m_rep.scaleGiven;
    return h;
}

static std::string session_line(const std::string &id)
{
    return id.empty() ? std::string() : "Session: " + id + "\r\n";
}

// The media side is prepared only ahead of the first PLAY, and a failure there keeps the request
// from being sent. A PLAY sent while playing, for a seek or a new scale, skips that step.
int CRtspClient::SendPlay()
{
    if (!m_playing && MediaPrepareFirstPlay() != 0)
        return -1;
    std::string after = m_replay ? ReplayPlayHeaders() : "";
    return SendRequest(REQ_PLAY, "PLAY", m_requestUrl, session_line(m_sessionId), after, 1, true);
}

int CRtspClient::SendPause()
{
    if (!m_hasGetParameter)
        return -1;
    std::string after;
    if (m_replay) {
        after = "Require: onvif-replay\r\n";
        std::lock_guard<std::mutex> lock(m_repLock);
        // seekCounterSent stays as it is here, so the next PLAY repeats this Range and marks the
        // seek as sent.
        if (m_rep.seekCounter != m_rep.seekCounterSent) {
            char buf[96];
            snprintf(buf, sizeof buf, "Range: clock=%04d%02d%02dT%02d%02d%02d.%03dZ-\r\n",
                     m_rep.year, m_rep.month, m_rep.day, m_rep.hour, m_rep.minute, m_rep.second,
                     m_rep.millis);
            after += buf;
        }
    }
    return SendRequest(REQ_PAUSE, "PAUSE", m_requestUrl, session_line(m_sessionId), after, 1, true);
}

int CRtspClient::SendGetParameter()
{
    if (!m_hasGetParameter)
        return -1;
    return SendRequest(REQ_GET_PARAMETER, "GET_PARAMETER", m_requestUrl, session_line(m_sessionId),
                       "", 0, false);
}

int CRtspClient::SendSetParameter()
{
    if (!m_hasSetParameter)
        return -1;
    return SendRequest(REQ_SET_PARAMETER, "SET_PARAMETER", m_requestUrl, session_line(m_sessionId),
                       "", 0, false);
}

// Zero entries are skipped: {3, 0, 7} becomes "Channel-Number: 3;7;".
static std::string channel_list(const int *list, int count)
{
    std::string h = "Channel-Number: ";
    for (int i = 0; i < count; ++i) {
        if (list[i] != 0)
            h += std::to_string(list[i]) + ";";
    }
    return h + "\r\n";
}

// The request is queued with a wait but not marked outstanding, so keep-alives go on while its
// reply is due.
int CRtspClient::SendAddChannels(const int *list, int count)
{
    if (!list || count < 1 || count > 512)
        return -1;
    return SendRequest(REQ_ADD_CHANNELS, "KUVOCOMB_ADDCH", m_requestUrl,
                       channel_list(list, count) + session_line(m_sessionId), "", 1, false);
}

int CRtspClient::SendDelChannels(const int *list, int count)
{
    if (!list || count < 1 || count > 512)
        return -1;
    return SendRequest(REQ_DEL_CHANNELS, "KUVOCOMB_DECCH", m_requestUrl,
                       channel_list(list, count) + session_line(m_sessionId), "", 1, false);
}

// Without a session id there is nothing to end at the server, and that counts as success.
int CRtspClient::SendTeardown()
{
    if (m_sessionId.empty())
        return 0;
    return SendRequest(REQ_TEARDOWN, "TEARDOWN", m_requestUrl, session_line(m_sessionId), "", 0,
                       false);
}

// New text goes behind whatever earlier calls could not send, which keeps the byte order on the
// wire. A result of 0 means accepted: some of it may still be in m_sendBuf.
int CRtspClient::SendText(const char *data, int n)
{
    if (!data || n < 0)
        return -1;
    jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
    m_sendBuf.append(data, static_cast<size_t>(n));
    return FlushSend();
}

// A dropped packet and a failed flush both return 0; a socket failure is made known by FlushSend()
// through ReportError().
int CRtspClient::SendInterleaved(int channel, const void *data, int len)
{
    if (!data || len < 0 || len > 65535)
        return 0;
    jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
    // With an empty buffer the longest packet that passes has 1019 bytes, as 4 + 1019 = 1023.
    // Dropping before anything is appended keeps a partial frame from upsetting the framing of the
    // stream.
    if (m_sendBuf.size() + 4 + static_cast<size_t>(len) >= kInterleavedLimit)
        return 0;
    // The length is sent high byte first: 320 becomes the bytes 1 and 64.
    char hdr[4] = {'$', static_cast<char>(channel), static_cast<char>(len >> 8),
                   static_cast<char>(len)};
    m_sendBuf.append(hdr, 4);
    m_sendBuf.append(static_cast<const char *>(data), static_cast<size_t>(len));
    FlushSend();
    return 0;
}

// Sends as much as the socket takes without blocking. The rest stays at the front of m_sendBuf for
// the next call: if 300 of 500 bytes go out, 200 remain. With no socket open the buffer is kept
// whole and the result is 0.
int CRtspClient::FlushSend()
{
    jthread::JLocker<jthread::JRecursiveMutex> lock(m_sendLock);
    size_t sent = 0;
    while (sent < m_sendBuf.size() && m_socket >= 0) {
        ssize_t n = send(m_socket, m_sendBuf.data() + sent, m_sendBuf.size() - sent,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // These mean "not now", including a connection still being set up, so the loop ends
        // without an error.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ||
                      errno == EINPROGRESS || errno == ENOTCONN))
            break;
        // The bytes already sent are removed before the error is reported, so that a later flush
        // cannot repeat them.
        m_sendBuf.erase(0, sent);
        ReportError(RTSP_REASON_SOCKET);
        return -1;
    }
    m_sendBuf.erase(0, sent);
    return 0;
}

int rtsp_interleaved_send(void *client, uint32_t, uint16_t, int channel, int, int, int, int, int,
                          const uint8_t *data, int len, void *)
{
    if (client)
        static_cast<CRtspClient *>(client)->SendInterleaved(channel, data, len);
    return 0;
}
