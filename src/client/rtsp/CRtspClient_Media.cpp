// The client's media sessions: their creation, interleaved routing, their
// sockets in the client's wait, and what the SDP and the first PLAY give them.
#include "CRtspClient.h"

#include "CAppRtpSession.h"
#include "CAudioRtpSession.h"
#include "CH264RtpSession.h"
#include "rtsp_sdp.h"

#include <arpa/inet.h>
#include <poll.h>

// Each medium's own session class: video (and the payloads a video session
// carries), application data, and audio for both the camera's sound and the
// back channel.
static jrtplib::RTPSession *new_session(CRtspClient::Medium m, CRtspClient *owner, int flags,
                                        bool pxh)
{
    // The sink and open flags are set before the caller runs Create, so the session has its
    // receiver before it can get any packet. The session itself goes along as the last sink
    // argument.
    if (m == CRtspClient::MEDIUM_APPLICATION) {
        auto *s = new (std::nothrow) CAppRtpSession();
        if (s) {
            s->SetSink(owner, rtsp_session_sink, s);
            s->SetOpenFlags(flags);
        }
        return s;
    }
    if (m == CRtspClient::MEDIUM_AUDIO || m == CRtspClient::MEDIUM_BACKCHANNEL) {
        auto *s = new (std::nothrow) CAudioRtpSession();
        if (s) {
            s->SetSink(owner, rtsp_session_sink, s);
            s->SetOpenFlags(flags);
        }
        return s;
    }
    auto *s = new (std::nothrow) CH264RtpSession();
    if (s) {
        s->SetSink(owner, rtsp_session_sink, s);
        s->SetOpenFlags(flags);
        s->SetPxhMode(pxh);
    }
    return s;
}

// The casts must mirror the classes chosen in new_session, since nothing checks them at run time.
// A null session is accepted, so MediaApplySdp can call this for media that were never created.
static void set_payload_type(jrtplib::RTPSession *s, CRtspClient::Medium m, uint8_t pt)
{
    if (!s)
        return;
    if (m == CRtspClient::MEDIUM_APPLICATION)
        static_cast<CAppRtpSession *>(s)->SetPayloadType(pt);
    else if (m == CRtspClient::MEDIUM_AUDIO || m == CRtspClient::MEDIUM_BACKCHANNEL)
        static_cast<CAudioRtpSession *>(s)->SetPayloadType(pt);
    else
        static_cast<CH264RtpSession *>(s)->SetPayloadType(pt);
}

// Valid only for the session in the MEDIUM_VIDEO slot, the one new_session builds as
// CH264RtpSession.
static CH264RtpSession *as_video(jrtplib::RTPSession *s)
{
    return static_cast<CH264RtpSession *>(s);
}

// Replaces the medium's session and picks its local port or interleaved channel. The slot is
// emptied first and filled only after a successful create, so on failure it holds null and the new
// session is deleted.
int CRtspClient::CreateMediaSession(Medium m)
{
    MediaState &ms = m_media[m];
    delete ms.session;
    ms.session = nullptr;
    jrtplib::RTPSession *s =
        new_session(m, this, m_openFlags, m_pxh || (m_openFlags & RTSP_OPEN_PXH_HEADER));
    if (!s)
        return -1;
    // The back channel sends: its session is not a receive-only one.
    auto create = [&](int port, int mode) {
        if (m == MEDIUM_BACKCHANNEL)
            return s->CreateForSend(port, mode == jrtplib::RTPSession::ModeInterleaved,
                                    rtsp_interleaved_send, this);
        return s->Create(port, mode, rtsp_interleaved_send, this);
    };
    if (rtsp_transport_is_tcp(m_transport)) {
        // Each medium gets a channel pair, the even one for RTP: medium 1 asks for channel 2 and
        // leaves 3 for RTCP. The server may answer with another channel, which OnSetupReply then
        // stores here.
        ms.port = m * 2;
        if (create(ms.port, jrtplib::RTPSession::ModeInterleaved) != 0) {
            delete s;
            return -1;
        }
        ms.session = s;
        return 0;
    }
    if (m_transport == RTSP_TRANSPORT_MULTICAST) {
        // Multicast has to use the port announced in the SDP. The back channel has none of its own
        // here and shares the audio port.
        int port = m == MEDIUM_APPLICATION ? ms.multicast_port
                   : m == MEDIUM_VIDEO     ? ms.multicast_port
                                           : m_media[MEDIUM_AUDIO].multicast_port;
        // RTP sits on an even port with RTCP on the next one. A missing or odd port falls through
        // to the search below, while a valid port that fails to bind ends the attempt.
        if (port > 0 && !(port & 1)) {
            if (create(port, jrtplib::RTPSession::ModeMulticast) != 0) {
                delete s;
                return -1;
            }
            ms.port = port;
            ms.session = s;
            return 0;
        }
    }
    // The first even pair that binds, from 6970 up, then from 2 up to 6966.
    for (int pass = 0; pass < 2; ++pass) {
        int from = pass == 0 ? 6970 : 2;
        int to = pass == 0 ? 65534 : 6966;
        for (int p = from; p <= to; p += 2) {
            int mode = m_transport == RTSP_TRANSPORT_MULTICAST ? jrtplib::RTPSession::ModeMulticast
                                                               : jrtplib::RTPSession::ModeUdp;
            // The same session object is tried on port after port, so a failed create must leave
            // it ready for another. If both passes run out, it is deleted below.
            if (create(p, mode) == 0) {
                ms.port = p;
                ms.session = s;
                return 0;
            }
        }
    }
    delete s;
    return -1;
}

// Hands an interleaved packet to the session whose port equals the channel; over TCP that field
// holds a channel number, not a socket port. If video has channel 0, a packet on channel 1 goes
// nowhere unless another medium holds 1. Both callers hold m_routeLock.
void CRtspClient::RouteChannel(int channel, const uint8_t *data, int len)
{
    if (!rtsp_transport_is_tcp(m_transport))
        return;
    for (int m = 0; m < MEDIUM_COUNT; ++m) {
        if (m_media[m].session && m_media[m].port == channel) {
            m_media[m].session->DealRecvPacket(data, len);
            return;
        }
    }
}

void CRtspClient::DeleteMediaSessions()
{
    // The pointers are cleared because RouteChannel and the other media methods take null to mean
    // that there is no session.
    for (auto &m : m_media) {
        delete m.session;
        m.session = nullptr;
    }
}

// Fills fds and kinds side by side: kinds[n] tells MediaReadable which socket fds[n] is. Returns
// the number filled, never more than max. Sockets below zero are left out, so the entries have no
// gaps.
int CRtspClient::MediaPollFds(pollfd *fds, int max, int kinds[])
{
    int n = 0;
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        jrtplib::RTPSession *s = m_media[m].session;
        if (!s)
            continue;
        int socks[2] = {s->RtpSocket(), s->RtcpSocket()};
        for (int k = 0; k < 2 && n < max; ++k) {
            if (socks[k] < 0)
                continue;
            fds[n] = pollfd{socks[k], POLLIN, 0};
            // Packs medium and socket into one number: audio RTCP is 1 * 2 + 1 = 3, which
            // MediaReadable splits again into medium 3 / 2 = 1 and the RTCP bit 3 & 1.
            kinds[n] = m * 2 + k;
            ++n;
        }
    }
    return n;
}

void CRtspClient::MediaReadable(int kind)
{
    jrtplib::RTPSession *s = m_media[kind / 2].session;
    // The session may have gone between the filling of the poll list and this call, so the slot is
    // looked up anew.
    if (!s)
        return;
    if (kind & 1)
        s->ReadRtcp();
    else
        s->ReadRtp(false);
}

void CRtspClient::MediaReleaseHeld(bool all)
{
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        if (m_media[m].session)
            m_media[m].session->ReleaseHeld(all);
    }
}

void CRtspClient::MediaTick()
{
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        if (m_media[m].session)
            m_media[m].session->SetClock(m_tickSec, m_tickMs);
    }
}

// Passes payload types and parameter sets to the sessions that exist now. Sessions created later
// miss them, which is why MediaPrepareFirstPlay calls this again with the stored SDP.
void CRtspClient::MediaApplySdp(const SdpInfo &sdp)
{
    if (sdp.application_seen)
        set_payload_type(m_media[MEDIUM_APPLICATION].session, MEDIUM_APPLICATION,
                         static_cast<uint8_t>(sdp.application.payload_type));
    // A negative payload type means that the SDP gave none, and the session keeps its own. The
    // check must come before the cast, which would turn -1 into 255.
    if (sdp.backchannel.payload_type >= 0)
        set_payload_type(m_media[MEDIUM_BACKCHANNEL].session, MEDIUM_BACKCHANNEL,
                         static_cast<uint8_t>(sdp.backchannel.payload_type));
    if (sdp.audio.payload_type >= 0)
        set_payload_type(m_media[MEDIUM_AUDIO].session, MEDIUM_AUDIO,
                         static_cast<uint8_t>(sdp.audio.payload_type));
    CH264RtpSession *video = as_video(m_media[MEDIUM_VIDEO].session);
    // The parameter sets are of use only to a video session, and only when the SDP described a
    // video.
    if (!video || !sdp.video.present)
        return;
    if (sdp.video.payload_type >= 0)
        video->SetPayloadType(static_cast<uint8_t>(sdp.video.payload_type));
    video->SetSps(sdp.sps.data(), static_cast<int>(sdp.sps.size()));
    video->SetPps(sdp.pps.data(), static_cast<int>(sdp.pps.size()));
    video->SetVps(sdp.vps.data(), static_cast<int>(sdp.vps.size()));
}

// Readies video and audio to receive, after the SDP and SETUP replies have filled in the media
// state. A result of -1 means that a wanted multicast session could not be created.
int CRtspClient::MediaPrepareFirstPlay()
{
    if (m_transport == RTSP_TRANSPORT_MULTICAST) {
        // In multicast the sessions are built here, once the SDP has supplied the port that
        // CreateMediaSession needs. Any earlier session in the slot is deleted by that call.
        if (m_media[MEDIUM_VIDEO].wanted && CreateMediaSession(MEDIUM_VIDEO) != 0) {
            ReportError(RTSP_REASON_REFUSED);
            return -1;
        }
        if (m_media[MEDIUM_AUDIO].wanted && CreateMediaSession(MEDIUM_AUDIO) != 0)
            return -1;
        // The new sessions need the SDP's payload types and parameter sets.
        if (m_sdp)
            MediaApplySdp(*m_sdp);
    }
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        MediaState &ms = m_media[m];
        if (!ms.session || !ms.present)
            continue;
        if (ms.clock_rate > 0)
            ms.session->SetClockRate(ms.clock_rate);
        if (ms.stream_type >= 0)
            ms.session->SetStreamType(static_cast<uint8_t>(ms.stream_type));
        // Interleaved media share the RTSP connection and have no server address or ports to
        // register.
        if (rtsp_transport_is_tcp(m_transport))
            continue;
        // The session takes the address in host byte order, hence ntohl. RTCP goes to the port
        // after the server's RTP port: 5000 gives 5001.
        ms.session->AddDestination(ntohl(m_serverAddr.s_addr),
                                   static_cast<uint16_t>(ms.server_port),
                                   static_cast<uint16_t>(ms.server_port + 1), false, 0, this);
        if (m_transport == RTSP_TRANSPORT_MULTICAST) {
            if (ms.payload_type >= 0)
                set_payload_type(ms.session, static_cast<Medium>(m),
                                 static_cast<uint8_t>(ms.payload_type));
            in_addr g{};
            // The group is joined only if its text parses as an IPv4 address; otherwise this step
            // is passed over without an error.
            if (inet_pton(AF_INET, ms.multicast_group.c_str(), &g) == 1)
                ms.session->JoinMulticast(ntohl(g.s_addr));
        }
    }
    return 0;
}

void CRtspClient::MediaOnPlayReply()
{
    // The back channel is left out of MediaPrepareFirstPlay, which stops at audio, and gets its
    // destination only after the server has accepted PLAY. That destination is the channel in
    // b.port, so address and ports stay 0.
    MediaState &b = m_media[MEDIUM_BACKCHANNEL];
    if (b.present && b.session)
        b.session->AddDestination(0, 0, 0, true, b.port, this);
}
