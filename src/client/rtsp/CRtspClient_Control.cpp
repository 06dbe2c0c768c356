// The exported Control codes and the SDP values behind GetPxhConfig.
#include "CRtspClient.h"

#include "CAudioRtpSession.h"
#include "CH264RtpSession.h"
#include "rtsp_clock.h"
#include "rtsp_sdp.h"

#include <cstring>

namespace {

// Serves the control calls that callers make from their own threads, and the getters for what the
// SDP said. Many codes only record a wish: replay values under m_repLock, the wanted channels
// under m_channelLock, new stream settings in m_streamChange. The client thread looks for these
// between its passes, so success here means noted, not yet carried out. Others, such as talk audio
// and the pump, do their work within the call. Integers are copied out of the caller's buffer with
// memcpy because it need not be aligned, and input that is null or too short gives the fallback
// value.
int read_int(const void *in, int inSize, int otherwise)
{
    if (!in || inSize < 4)
        return otherwise;
    int v;
    memcpy(&v, in, sizeof v);
    return v;
}

} // namespace

// Stores values only; nothing is sent from here. The lock keeps the client thread from seeing a
// half-written seek time.
int CRtspClient::ControlReplay(int code, const void *in, int inSize)
{
    std::lock_guard<std::mutex> lock(m_repLock);
    switch (code) {
    case RTSP_CTRL_PAUSE:
        // Absent input counts as 1, so the bare code pauses; an explicit 0 resumes.
        m_rep.pause = read_int(in, inSize, 1) != 0 ? 1 : 0;
        return 0;
    case RTSP_CTRL_SCALE: {
        int v = read_int(in, inSize, 0);
        // Limited to -32..32, so 100 becomes 32. scaleGiven is kept apart because a scale of 0
        // would otherwise look the same as none given.
        m_rep.scale = v < -32 ? -32 : v > 32 ? 32 : v;
        m_rep.scaleGiven = true;
        return 0;
    }
    case RTSP_CTRL_SEEK: {
        if (!in || inSize < 12)
            return -1;
        // Layout of the 12 bytes, in host byte order: a 16-bit year at 0, then month, day, hour,
        // minute and second in one byte each at 2 to 6, and a 32-bit millisecond value at 8 of
        // which the low 16 bits are kept. Byte 7 is not read.
        const uint8_t *p = static_cast<const uint8_t *>(in);
        uint16_t year;
        uint32_t ms;
        memcpy(&year, p, 2);
        memcpy(&ms, p + 8, 4);
        m_rep.year = year;
        m_rep.month = p[2];
        m_rep.day = p[3];
        m_rep.hour = p[4];
        m_rep.minute = p[5];
        m_rep.second = p[6];
        m_rep.millis = static_cast<int>(ms & 0xFFFF);
        // A counter instead of a flag, so that a second seek to the same time still counts as a
        // new request.
        ++m_rep.seekCounter;
        return 0;
    }
    case RTSP_CTRL_RATE_CONTROL:
        m_rep.rateControl = read_int(in, inSize, 0) != 0 ? 1 : 0;
        return 0;
    case RTSP_CTRL_INTRA_ONLY:
        m_rep.intraOnly = read_int(in, inSize, 0);
        return 0;
    default:
        return -1;
    }
}

// Edits the wanted set, which outlives Stop; the server's own set is not touched here. Adding a
// channel already in it or removing one that is not leaves it as it was.
int CRtspClient::ChangeChannels(const int *list, int count, bool add)
{
    // The count is of ints, not bytes; a set holds at most 512 places.
    if (!list || count < 1 || count > kChannelPlaces)
        return -1;
    jthread::JLocker<jthread::JMutex> lock(m_channelLock);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        int ch = list[i];
        if (ch == kFreePlace)
            continue;
        int at = -1, freePlace = -1;
        // The scan does not stop at the first free place: removals leave holes, and the channel
        // may sit behind one. With places {free, 7} and 7 to add, stopping early would enter it
        // twice.
        for (int k = 0; k < kChannelPlaces; ++k) {
            if (m_wantedCh[k] == ch && at < 0)
                at = k;
            if (m_wantedCh[k] == kFreePlace && freePlace < 0)
                freePlace = k;
        }
        if (add && at < 0 && freePlace >= 0) {
            m_wantedCh[freePlace] = ch;
            changed = true;
        } else if (!add && at >= 0) {
            m_wantedCh[at] = kFreePlace;
            changed = true;
        }
    }
    // Raised once per call, however many channels changed, and not at all when none did, so a
    // repeated list does not count as new work.
    if (changed)
        ++(add ? m_addCounter : m_delCounter);
    return 0;
}

int CRtspClient::Control(int code, void *in, int inSize, void *out, int outSize)
{
    switch (code) {
    case RTSP_CTRL_START:
        // The flag must be set before Wake, or the woken thread would find nothing changed and go
        // back to waiting.
        m_startRequested = true;
        Wake();
        return 0;
    case RTSP_CTRL_PAUSE:
    case RTSP_CTRL_SCALE:
    case RTSP_CTRL_SEEK:
    case RTSP_CTRL_RATE_CONTROL:
    case RTSP_CTRL_INTRA_ONLY:
        return ControlReplay(code, in, inSize);
    case RTSP_CTRL_NOOP:
        return 0;
    case RTSP_CTRL_QUEUE_LIMIT: {
        int v = read_int(in, inSize, 0);
        jthread::JLocker<jthread::JMutex> lock(m_queueLock);
        // Kept between 65536 and 10485760: absent input reads as 0 and gives the lower bound,
        // 100000 stays, 20000000 becomes 10485760.
        m_queueLimit = v < 0x10000 ? 0x10000 : v > 0xA00000 ? 0xA00000 : v;
        return 0;
    }
    case RTSP_CTRL_TALK_AUDIO:
        // Talk: wired to the back-channel session's sender.
        return ControlTalkAudio(in, inSize);
    case RTSP_CTRL_ADD_CHANNELS:
        return ChangeChannels(static_cast<const int *>(in), inSize, true);
    case RTSP_CTRL_DEL_CHANNELS:
        return ChangeChannels(static_cast<const int *>(in), inSize, false);
    case RTSP_CTRL_GET_PORT: {
        if (!out || outSize < 4)
            return -1;
        // For interleaved transport this field holds the channel number instead of a client port.
        int port = m_media[MEDIUM_VIDEO].port;
        memcpy(out, &port, sizeof port);
        return 0;
    }
    case RTSP_CTRL_SET_STREAM:
        return ControlSetStream(in, inSize);
    case RTSP_CTRL_INPUT_DATA:
        if (!in || inSize < 36)
            return -1;
        return m_rtp.InputKuvoData(static_cast<const uint8_t *>(in), inSize);
    case RTSP_CTRL_PUMP: {
        if (!m_rtp.Active())
            return -1;
        int r = m_rtp.Pump();
        // Filled only for a size of exactly 32. All zeros means still running; after a stop the
        // first int is 1 and the second the stop reason. Pump has run by then, so a stop it caused
        // shows in the same call.
        if (out && outSize == 32) {
            memset(out, 0, 32);
            if (m_rtp.SocketsGiven() && m_stopRequested) {
                int v[2] = {1, m_stopReason};
                memcpy(out, v, sizeof v);
            }
        }
        return r;
    }
    default:
        return -1;
    }
}

int CRtspClient::ControlSetStream(const void *in, int inSize)
{
    if (!in || inSize < 4)
        return 0;
    // Only the ints inside in_size are read.
    int v[5] = {-1, -1, -1, -1, 0};
    int n = inSize / 4 < 5 ? inSize / 4 : 5;
    memcpy(v, in, static_cast<size_t>(n) * 4);
    VideoStreamSettings s;
    s.payloadType = v[0];
    s.streamType = v[1];
    s.clockRate = v[2];
    // -1 marks an SSRC that is not given, so the value 0xFFFFFFFF cannot be requested this way.
    s.ssrcGiven = n > 3 && v[3] != -1;
    s.ssrc = static_cast<uint32_t>(v[3]);
    s.remotePort = n > 4 ? v[4] : 0;
    // The client thread reads these for every packet: it takes the change
    // between two passes, after the packets that came before it.
    m_streamChange.Request(s);
    return 0;
}

// Reached through m_streamChange, so it does not run alongside the thread that reads the session.
// Without a video session the whole change is dropped, the remote port included.
void CRtspClient::ApplyStreamSettings(const VideoStreamSettings &s)
{
    // The cast is unchecked: the video place must hold a CH264RtpSession or nothing.
    auto *video = static_cast<CH264RtpSession *>(m_media[MEDIUM_VIDEO].session);
    if (!video)
        return;
    if (s.payloadType >= 0)
        video->SetPayloadType(static_cast<uint8_t>(s.payloadType));
    if (s.streamType >= 0)
        video->SetStreamType(static_cast<uint8_t>(s.streamType));
    if (s.clockRate >= 0)
        video->SetClockRate(s.clockRate);
    if (s.ssrcGiven)
        video->SetSsrc(s.ssrc);
    if (s.remotePort != 0)
        m_rtp.SetRemotePort(s.remotePort);
}

// Each output pointer may be null. The numbers are filled in even when the result is -1, which
// speaks only of the config string. Before an SDP has come they are 0, and the audio type is
// RTSP_STREAM_PCMU.
int CRtspClient::GetPxhConfig(int *videoType, int *audioType, char *buf, int buflen, int *width,
                              int *height, int *framerate)
{
    // Under the client's own lock: a re-open frees these on the watchdog thread.
    jthread::JLocker<jthread::JMutex> lock(m_sdpLock);
    const SdpInfo *sdp = m_sdp.get();
    int v = m_media[MEDIUM_VIDEO].stream_type;
    int a = m_media[MEDIUM_AUDIO].stream_type;
    if (videoType)
        *videoType = sdp && v >= 0 ? v : 0;
    if (audioType)
        *audioType = sdp && a >= 0 ? a : RTSP_STREAM_PCMU;
    if (width)
        *width = sdp ? sdp->width : 0;
    if (height)
        *height = sdp ? sdp->height : 0;
    if (framerate)
        *framerate = sdp ? sdp->framerate : 0;
    // The terminator needs room as well: a config of 20 characters takes a buffer of at least 21.
    // A negative buflen is ruled out before the cast, which would turn it into a huge size.
    if (!buf || !sdp || sdp->config.empty() || buflen < 0 ||
        sdp->config.size() >= static_cast<size_t>(buflen))
        return -1;
    memcpy(buf, sdp->config.c_str(), sdp->config.size() + 1);
    return 0;
}

// ---- Codes served by the send side (Control 20, 30, 31).

int CRtspClient::BackchannelPayloadType()
{
    // Under the client's own lock: a re-open resets the media on the watchdog
    // thread.
    jthread::JLocker<jthread::JMutex> lock(m_sdpLock);
    // Also for a back channel of a coding the library does not set up, so
    // that the caller can tell why nothing goes out.
    return m_sdp ? m_media[MEDIUM_BACKCHANNEL].payload_type : -1;
}

// Needs both the open flag and a back-channel session, so it returns -1 until that session has
// been created. The audio goes to the sender on the caller's own thread.
int CRtspClient::ControlTalkAudio(const void *in, int inSize)
{
    if (!(m_openFlags & RTSP_OPEN_BACKCHANNEL) || !m_media[MEDIUM_BACKCHANNEL].session)
        return -1;
    return static_cast<CAudioRtpSession *>(m_media[MEDIUM_BACKCHANNEL].session)
        ->SendAudio(static_cast<const uint8_t *>(in), inSize, 0, 0, 0, 0);
}
