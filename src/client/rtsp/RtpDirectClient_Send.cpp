// The rtp:// direct mode's send side and its pump: Control 30 frames to the
// streams, and the pass of Control 31 on the caller's sockets.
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

// The streams as the walk's callback sees them through its context pointer; type[i] and session[i]
// describe the same stream.
struct SendTargets
{
    int count = 0;
    int type[kRtpMaxStreams] = {};
    CH264RtpSession *session[kRtpMaxStreams] = {};
};

// Called by kuvo_input_walk with a frame. The first stream that has the frame's type and a session
// sends it, and the result of SendFrame is passed back. The outcome tells a frame without a
// matching stream (skipped) from a client without streams at all (stop).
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

// Does for the caller what Run does on a thread, but without a poll: each session gets the clock
// before its sockets are read, and a socket below 0 is passed over.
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
        // The clock is passed in milliseconds: 250000 microseconds become 250.
        s->SetClock(sec, usec / 1000);
        s->FlushTcp();
        if (s->RtpSocket() >= 0)
            s->ReadRtp(false);
        if (s->RtcpSocket() >= 0)
            s->ReadRtcp();
        // With ptype 1 the client's own messages are read and answered within the same pass, once
        // per stream that has a session.
        if (m_url.ptype == 1) {
            m_client.ReadMessages();
            m_client.DispatchReply(m_client.m_parsed);
        }
        s->ReleaseHeld();
        s->FlushTcp();
    }
    return 0;
}
