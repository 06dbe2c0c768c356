#pragma once

#include <cstdint>
#include <memory>

class RtpReceiveContext;

// Rebuilds the frames of one payload format from its RTP packets and hands
// them to the session's sink through its RtpReceiveContext.
//
// Threads: a depacketiser belongs to one video session. Deal() and Reset()
// run on the thread that reads the session's packets (its receive thread, or
// the caller of CH264RtpSession::DealRecvPacket), never two at a time; the
// sink is called from inside Deal(). Parameter sets may be given from other
// threads: the context's store locks for them.
//
// Returns of Deal(): 1 when a frame (or batch) went to the sink, 0 when the
// packet was taken or ignored without one, -1 when it was refused or broke
// the frame being built, which is then dropped. No return stops the session.
class RtpDepacketiser
{
public:
    virtual ~RtpDepacketiser() = default;
    // One whole RTP packet, its version already checked. Formats whose
    // handler has sessionChecks set get only packets of the session's
    // payload type, after the receive statistics took them and without RTCP.
    virtual int Deal(const uint8_t *packet, int length) = 0;
    // The session dropped the frame being built (a wrong payload type, or a
    // reset asked for earlier); requested tells the latter. State about that
    // frame goes with it.
    virtual void Reset(bool requested) {}
};

// One payload format: the stream types of a session it serves, created once
// per session on its first packet.
struct RtpDepacketiserHandler
{
    const char *name;
    // The session tests the payload type, applies a reset request, counts
    // the packet and skips RTCP before Deal(); otherwise Deal() does.
    bool sessionChecks;
    std::unique_ptr<RtpDepacketiser> (*create)(RtpReceiveContext &context);
};

extern const RtpDepacketiserHandler kH264DepacketiserHandler;
extern const RtpDepacketiserHandler kH265DepacketiserHandler;
extern const RtpDepacketiserHandler kJpegDepacketiserHandler;
extern const RtpDepacketiserHandler kPsDepacketiserHandler;
extern const RtpDepacketiserHandler kKuvoCombDepacketiserHandler;
extern const RtpDepacketiserHandler kAppDepacketiserHandler;
extern const RtpDepacketiserHandler kG711DepacketiserHandler;

// The handler of a stream type (RTSP_STREAM_*); H.264's for any type the
// table does not list.
const RtpDepacketiserHandler &FindDepacketiser(int streamType);
