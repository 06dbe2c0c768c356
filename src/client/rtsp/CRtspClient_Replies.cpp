// Reading the RTSP connection and applying the replies.
#include "CRtspClient.h"

#include "rtsp_auth_challenge.h"
#include "rtsp_clock.h"
#include "rtsp_log.h"
#include "rtsp_receive_fill.h"
#include "rtsp_sdp.h"
#include "rtsp_setup_reply.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/socket.h>

// Upper bound on requests that await a reply. With 20 entries in m_pending, QueueRequest refuses
// the next one.
static constexpr size_t kMaxPending = 20;

// Records a request so that DispatchReply can match its reply. Entries must be added in sending
// order, because matching works from the front. A set wait means that the reply may not be
// skipped.
int CRtspClient::QueueRequest(int kind, int cseq, int wait)
{
    {
        jthread::JLocker<jthread::JMutex> lock(m_pendingLock);
        if (m_pending.size() < kMaxPending) {
            m_pending.push_back(PendingRequest{kind, cseq, wait});
            return 0;
        }
    }
    // Reported after the lock's scope has closed, so that the error handling does not run with
    // m_pendingLock held.
    ReportError(RTSP_REASON_TOO_LONG);
    return -1;
}

// Fills the buffer and cuts it into items, routing media packets on the way. Returns 0 when a
// reply is complete and also after an error, and 1 when there is nothing to dispatch. The caller
// must therefore check m_stopRequested before it uses the message.
int CRtspClient::ReceiveRtsp()
{
    if (int reason = rtsp_receive_fill(m_socket, m_recv, m_recvRead, m_recvFill)) {
        ReportError(reason);
        return 0;
    }
    while (!m_stopRequested && m_recvRead < m_recvFill) {
        size_t used = 0;
        unsigned empty = m_cutter.EmptyPackets();
        RtspStreamCutter::Item item =
            m_cutter.Cut(m_recv.data() + m_recvRead, m_recvFill - m_recvRead, &used);
        if (m_cutter.EmptyPackets() != empty)
            rtsp_log("!!too long %d\n", 0);
        // The consumed bytes are counted before the item is handled, so an early return leaves the
        // read position behind this item and the next call goes on from there.
        m_recvRead += used;
        switch (item) {
        case RtspStreamCutter::Item::Packet: {
            jthread::JLocker<jthread::JMutex> lock(m_routeLock);
            RouteChannel(m_cutter.PacketChannel(), m_cutter.PacketData(),
                         static_cast<int>(m_cutter.PacketLength()));
            break;
        }
        case RtspStreamCutter::Item::Reply:
            return 0;
        case RtspStreamCutter::Item::TooLong:
            // The cutter is reset so that it does not carry the oversized message into the next
            // cut.
            m_cutter.Reset();
            ReportError(RTSP_REASON_TOO_LONG);
            return 0;
        case RtspStreamCutter::Item::NeedMore:
            return 1;
        }
    }
    return 1;
}

void CRtspClient::ReadMessages()
{
    // A reply may already wait in the buffer behind the previous one, so the
    // buffer is worked through before the socket is read again.
    for (int rounds = 0; rounds < 64 && !m_stopRequested; ++rounds) {
        if (ReceiveRtsp() != 0)
            return;
        if (m_stopRequested)
            return;
        const std::string &msg = m_cutter.Message();
        RtspMessageList list = rtsp_split_stream(msg.data(), msg.size(), 0);
        DispatchReply(list);
        // An empty buffer ends the loop, so the method does not go back to a socket that may have
        // nothing to read.
        if (m_recvRead >= m_recvFill)
            return;
    }
}

// Matches each reply to its request by CSeq and passes it to the handler for that kind. Replies
// come in sending order, so an older request without wait counts as unanswered and is dropped. The
// list is emptied on the way out, even after a stop.
void CRtspClient::DispatchReply(RtspMessageList &list)
{
    for (auto &msg : list) {
        if (m_stopRequested)
            break;
        if (msg->IsPacket()) {
            jthread::JLocker<jthread::JMutex> lock(m_routeLock);
            RouteChannel(msg->Channel(), reinterpret_cast<const uint8_t *>(msg->Text()),
                         static_cast<int>(msg->TextLength()));
            continue;
        }
        int cseq = msg->CSeq();
        bool found = false, mismatch = false;
        PendingRequest entry{};
        {
            jthread::JLocker<jthread::JMutex> lock(m_pendingLock);
            // With 5 (no wait) and 6 (wait) pending, reply 6 drops 5 and matches 6. Reply 7 would
            // drop 5, stop at 6 and report a mismatch, with 6 still pending. If the queue runs
            // empty without a match, the reply is ignored.
            while (!m_pending.empty()) {
                PendingRequest head = m_pending.front();
                if (head.cseq == cseq) {
                    entry = head;
                    m_pending.pop_front();
                    found = true;
                    break;
                }
                if (head.wait) {
                    mismatch = true;
                    break;
                }
                m_pending.pop_front();
            }
        }
        if (found) {
            // Cleared before the handler runs, and only by the reply to the very request that is
            // being waited for.
            if (entry.wait && m_outstanding && m_outstandingCSeq == entry.cseq)
                m_outstanding = false;
            if (msg->StatusCode() == 200) {
                switch (entry.kind) {
                case REQ_OPTIONS:
                    OnOptionsReply(*msg);
                    break;
                case REQ_DESCRIBE:
                    ParseSdp(*msg);
                    break;
                case REQ_SETUP_VIDEO:
                case REQ_SETUP_AUDIO:
                case REQ_SETUP_APPLICATION:
                case REQ_SETUP_BACKCHANNEL:
                    // The subtraction turns the request kind into a medium, so the four REQ_SETUP
                    // kinds must stay consecutive and in the order of Medium.
                    OnSetupReply(static_cast<Medium>(entry.kind - REQ_SETUP_VIDEO), *msg);
                    break;
                case REQ_PLAY:
                    OnPlayReply();
                    break;
                default:
                    break;
                }
            } else {
                DumpErrorReply(*msg, &entry);
            }
        } else if (mismatch) {
            ReportError(RTSP_REASON_CSEQ);
            DumpErrorReply(*msg, nullptr);
        }
    }
    list.clear();
}

void CRtspClient::OnOptionsReply(const RtspMessage &m)
{
    for (int l = 0; l < m.LineCount(); ++l) {
        // TokenEquals returns 0 for a match, so this skips the lines that are not the Public
        // header.
        if (m.TokenEquals("Public:", l, 0, 0) != 0)
            continue;
        for (int t = 0; t < m.TokenCount(l); ++t) {
            if (m.FindInToken("SET_PARAMETER", l, t))
                m_hasSetParameter = true;
            else if (m.FindInToken("GET_PARAMETER", l, t))
                m_hasGetParameter = true;
        }
    }
}

// Parses the DESCRIBE reply with the wanted media and the transport as input. On an error the
// stored SDP and media state stay as they were.
void CRtspClient::ParseSdp(const RtspMessage &m)
{
    SdpInfo sdp;
    unsigned wanted = (m_media[MEDIUM_VIDEO].wanted ? SDP_WANT_VIDEO : 0) |
                      (m_media[MEDIUM_AUDIO].wanted ? SDP_WANT_AUDIO : 0);
    int reason = rtsp_parse_sdp(m, m_transport, wanted, &sdp);
    if (reason == RTSP_REASON_SDP_META_RATE)
        DumpErrorReply(m, nullptr);
    if (reason != 0) {
        ReportError(reason);
        return;
    }
    ApplySdp(sdp);
}

void CRtspClient::ApplySdp(const SdpInfo &sdp)
{
    // A reply without a content base keeps the one already held.
    if (!sdp.content_base.empty())
        m_contentBase = sdp.content_base;
    // GetPxhConfig reads these from the caller's thread.
    m_sdpLock.Lock();
    m_sdp = std::make_unique<SdpInfo>(sdp);
    const SdpMedium *from[MEDIUM_COUNT] = {&sdp.video, &sdp.audio, &sdp.application,
                                           &sdp.backchannel};
    // The array above must follow the order of Medium, because the same index selects the SDP
    // entry and the media slot.
    for (int i = 0; i < MEDIUM_COUNT; ++i) {
        MediaState &m = m_media[i];
        const SdpMedium &s = *from[i];
        m.present = s.present;
        m.control = s.control;
        m.payload_type = s.payload_type;
        m.clock_rate = s.clock_rate;
        // Video always takes the SDP's stream type, even a negative one. Other media keep their
        // earlier value when the SDP gives none.
        if (s.stream_type >= 0 || i == MEDIUM_VIDEO)
            m.stream_type = s.stream_type;
        m.multicast_group = s.multicast_group;
        m.multicast_port = s.multicast_port;
    }
    m_sdpLock.Unlock();
    // Runs after the unlock and works on the caller's copy, so the sessions are not called with
    // m_sdpLock held.
    MediaApplySdp(sdp);
    // The two script places take the order in which the SDP lists audio and video.
    if (sdp.audio_first) {
        m_script[2] = 'a';
        m_script[3] = 'v';
    } else {
        m_script[2] = 'v';
        m_script[3] = 'a';
    }
}

// Stores what a SETUP reply settles: session, timeout, and channel or server port. The later media
// steps depend on these, so it must run before MediaPrepareFirstPlay.
void CRtspClient::OnSetupReply(Medium medium, const RtspMessage &msg)
{
    MediaState &m = m_media[medium];
    SetupRequestState req;
    req.transport = m_transport;
    req.port = m.port;
    // Taken as a snapshot, because m_setupDone changes below while the timeout check still needs
    // to know whether this was the first SETUP.
    req.first_setup = !m_setupDone;
    req.stored_session = m_sessionId;
    SetupReply reply;
    int reason = rtsp_parse_setup_reply(msg, req, &reply);
    // The session is kept even if another part of the first reply was refused; only a session
    // error prevents it. Later replies are parsed against this stored value.
    if (req.first_setup && reason != RTSP_REASON_SESSION) {
        m_sessionId = reply.session;
        m_setupDone = true;
    }
    if (reply.timeout >= 0 && req.first_setup)
        m_sessionTimeout = reply.timeout;
    if (reason == 0 || reason == RTSP_REASON_TRANSPORT) {
        // The server has the last word on the channel: if 2 was requested and 4 granted,
        // RouteChannel must look for 4.
        if (rtsp_transport_is_tcp(m_transport) && reply.first >= 0)
            m.port = reply.first;
    }
    if (reason != 0) {
        ReportError(reason);
        return;
    }
    if (!rtsp_transport_is_tcp(m_transport) && reply.server_port >= 0)
        m.server_port = reply.server_port;
}

void CRtspClient::OnPlayReply()
{
    // Only the first PLAY reply starts the media; replies to later PLAY requests change nothing.
    if (m_playing)
        return;
    MediaOnPlayReply();
    m_playing = true;
}

// Logs a refused or unexpected reply and decides what follows: a retry with Digest, going on, or
// an error. A null entry means that no request was matched, and then only a 401 is acted on.
void CRtspClient::DumpErrorReply(const RtspMessage &m, const PendingRequest *entry)
{
    int status = m.StatusCode();
    AuthChallenge challenge;
    if (status == 401) {
        if (m_digest)
            ReportEvent(RTSP_REASON_DIGEST_REFUSED);
        rtsp_parse_challenge(m, &challenge);
    }

    // Room for 1024 characters and the closing zero.
    char dump[1025];
    size_t used = 0;
    auto put = [&](const char *fmt, const char *s) {
        // snprintf returns the length it wanted, not what it wrote, so the addition is capped. At
        // used = 1020 a text of 10 characters writes 4, used becomes 1024, and later calls add
        // nothing.
        if (used < 1024) {
            int n = snprintf(dump + used, 1024 - used + 1, fmt, s);
            if (n > 0)
                used += static_cast<size_t>(n) < 1024 - used ? static_cast<size_t>(n) : 1024 - used;
        }
    };
    put("\n=======ERROR[%s]==========={{\n", entry ? RequestName(entry->kind) : "");
    for (int l = 0; l < m.LineCount(); ++l) {
        for (int t = 0; t < m.TokenCount(l); ++t)
            put("%s ", m.Token(l, t));
        put("%s", "\n");
    }
    put("%s", "}}=======ERROR===========\n");
    dump[used] = 0;
    // The dump holds text from the server, so it is passed as an argument and never as the format.
    rtsp_log("%s", dump);

    if (m_stopRequested)
        return;
    if (status == 401) {
        // Realm and nonce come from the server and are stored for later requests, so they must
        // pass the header check first.
        bool usable = challenge.digest && !challenge.nonce.empty() &&
                      rtsp_header_safe(challenge.realm.c_str()) &&
                      rtsp_header_safe(challenge.nonce.c_str());
        // A first Digest challenge, or a stale nonce, is answered once more; a
        // refusal of the current credentials ends the client.
        bool retry = usable && (!m_digest || (challenge.stale && challenge.nonce != m_nonce));
        if (!retry) {
            ReportError(RTSP_REASON_REFUSED);
            return;
        }
        m_digest = true;
        m_realm = challenge.realm;
        m_nonce = challenge.nonce;
        m_restartPending = true;
        return;
    }
    // A refused audio SETUP does not end the client, which goes on without sound. A 401 never gets
    // this far, as it is settled above.
    if (entry && entry->kind == REQ_SETUP_AUDIO) {
        rtsp_log("can't open audio,go on\n");
        return;
    }
    // A refused request that nobody waits for is only logged.
    if (entry && entry->wait)
        ReportError(RTSP_REASON_REFUSED);
}
