// The client's media part while no RTP session classes are built: RTP is
// not received; interleaved packets are dropped. Ports still follow the
// SETUP rules so that the conversation with a server is complete.
#include "CRtspClient.h"

#include "rtsp_sdp.h"

int CRtspClient::CreateMediaSession(Medium m)
{
    if (rtsp_transport_is_tcp(m_transport))
        m_media[m].port = m * 2;
    else
        m_media[m].port = 6970 + m * 2;
    return 0;
}

void CRtspClient::RouteChannel(int, const uint8_t *, int) {}
void CRtspClient::DeleteMediaSessions() {}
int CRtspClient::MediaPollFds(pollfd *, int, int[])
{
    return 0;
}
void CRtspClient::MediaReadable(int) {}
void CRtspClient::MediaReleaseHeld() {}
void CRtspClient::MediaTick() {}
void CRtspClient::MediaApplySdp(const SdpInfo &) {}
int CRtspClient::MediaPrepareFirstPlay()
{
    return 0;
}
void CRtspClient::MediaOnPlayReply() {}
