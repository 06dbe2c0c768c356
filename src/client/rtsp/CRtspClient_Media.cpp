// The client's media sessions: their creation, interleaved routing, their
// sockets in the client's wait, and what the SDP and the first PLAY give them.
#include "CRtspClient.h"

#include "CH264RtpSession.h"
#include "rtsp_sdp.h"

#include <arpa/inet.h>
#include <poll.h>

// Until audio, application and back-channel classes of their own exist, every
// medium is received by the video session class, which ignores stream types
// it does not depacketise.
static CH264RtpSession *new_session(CRtspClient::Medium)
{
    return new (std::nothrow) CH264RtpSession();
}

static CH264RtpSession *as_video(jrtplib::RTPSession *s)
{
    return static_cast<CH264RtpSession *>(s);
}

int CRtspClient::CreateMediaSession(Medium m)
{
    MediaState &ms = m_media[m];
    delete ms.session;
    ms.session = nullptr;
    CH264RtpSession *s = new_session(m);
    if (!s)
        return -1;
    s->SetSink(this, rtsp_session_sink, s);
    s->SetOpenFlags(m_openFlags);
    if (m == MEDIUM_VIDEO)
        s->SetPxhMode(m_pxh || (m_openFlags & RTSP_OPEN_PXH_HEADER));
    if (rtsp_transport_is_tcp(m_transport)) {
        ms.port = m * 2;
        if (s->Create(ms.port, jrtplib::RTPSession::ModeInterleaved, rtsp_interleaved_send, this) !=
            0) {
            delete s;
            return -1;
        }
        ms.session = s;
        return 0;
    }
    if (m_transport == RTSP_TRANSPORT_MULTICAST) {
        int port = m == MEDIUM_APPLICATION ? ms.multicast_port
                   : m == MEDIUM_VIDEO     ? ms.multicast_port
                                           : m_media[MEDIUM_AUDIO].multicast_port;
        if (port > 0 && !(port & 1)) {
            if (s->Create(port, jrtplib::RTPSession::ModeMulticast, rtsp_interleaved_send, this) !=
                0) {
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
            if (s->Create(p, mode, rtsp_interleaved_send, this) == 0) {
                ms.port = p;
                ms.session = s;
                return 0;
            }
        }
    }
    delete s;
    return -1;
}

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
    for (auto &m : m_media) {
        delete m.session;
        m.session = nullptr;
    }
}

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
            kinds[n] = m * 2 + k;
            ++n;
        }
    }
    return n;
}

void CRtspClient::MediaReadable(int kind)
{
    jrtplib::RTPSession *s = m_media[kind / 2].session;
    if (!s)
        return;
    if (kind & 1)
        s->ReadRtcp();
    else
        s->ReadRtp(false);
}

void CRtspClient::MediaReleaseHeld()
{
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        if (m_media[m].session)
            m_media[m].session->ReleaseHeld();
    }
}

void CRtspClient::MediaTick()
{
    for (int m = MEDIUM_VIDEO; m <= MEDIUM_AUDIO; ++m) {
        if (m_media[m].session)
            m_media[m].session->SetClock(m_tickSec, m_tickMs);
    }
}

void CRtspClient::MediaApplySdp(const SdpInfo &sdp)
{
    if (auto *app = as_video(m_media[MEDIUM_APPLICATION].session); app && sdp.application_seen)
        app->SetPayloadType(static_cast<uint8_t>(sdp.application.payload_type));
    if (auto *back = as_video(m_media[MEDIUM_BACKCHANNEL].session);
        back && sdp.backchannel.payload_type >= 0)
        back->SetPayloadType(static_cast<uint8_t>(sdp.backchannel.payload_type));
    if (auto *audio = as_video(m_media[MEDIUM_AUDIO].session); audio && sdp.audio.payload_type >= 0)
        audio->SetPayloadType(static_cast<uint8_t>(sdp.audio.payload_type));
    CH264RtpSession *video = as_video(m_media[MEDIUM_VIDEO].session);
    if (!video || !sdp.video.present)
        return;
    if (sdp.video.payload_type >= 0)
        video->SetPayloadType(static_cast<uint8_t>(sdp.video.payload_type));
    video->SetSps(sdp.sps.data(), static_cast<int>(sdp.sps.size()));
    video->SetPps(sdp.pps.data(), static_cast<int>(sdp.pps.size()));
    video->SetVps(sdp.vps.data(), static_cast<int>(sdp.vps.size()));
}

int CRtspClient::MediaPrepareFirstPlay()
{
    if (m_transport == RTSP_TRANSPORT_MULTICAST) {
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
        if (rtsp_transport_is_tcp(m_transport))
            continue;
        ms.session->AddDestination(ntohl(m_serverAddr.s_addr),
                                   static_cast<uint16_t>(ms.server_port),
                                   static_cast<uint16_t>(ms.server_port + 1), false, 0, this);
        if (m_transport == RTSP_TRANSPORT_MULTICAST) {
            if (ms.payload_type >= 0)
                as_video(ms.session)->SetPayloadType(static_cast<uint8_t>(ms.payload_type));
            in_addr g{};
            if (inet_pton(AF_INET, ms.multicast_group.c_str(), &g) == 1)
                ms.session->JoinMulticast(ntohl(g.s_addr));
        }
    }
    return 0;
}

void CRtspClient::MediaOnPlayReply()
{
    MediaState &b = m_media[MEDIUM_BACKCHANNEL];
    if (b.present && b.session)
        b.session->AddDestination(0, 0, 0, true, b.port, this);
}
