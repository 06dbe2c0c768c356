#pragma once

#include "H26xParamSets.h"
#include "RtpFrameBuffer.h"
#include "SinkTarget.h"

#include <cstdint>

namespace jrtplib {
class RTPSession;
}
struct RtpHeader;

// What the depacketisers of one video session share: the session (stream
// type, clock rate, open flags, receive statistics), the frame being built,
// the parameter sets, the sink and the receive settings. Owned by the
// session, which outlives its depacketisers.
class RtpReceiveContext
{
public:
    RtpReceiveContext(jrtplib::RTPSession &owner, jthread::JMutex &lock);

    // A break in the sequence numbers since the last packet (logged with
    // form); sequence number 0 is a number like any other.
    bool NoteLoss(uint16_t seq, const char *form);
    // The payload's length is one a frame can take; else a reset and -1.
    int CheckPayload(const RtpHeader &h);
    // The next packet starts with an empty frame.
    void RequestReset() { frame.resetRequest = true; }
    // Fills the 36-byte header in front of the frame data and gives the
    // frame to the sink (or frees an own buffer nobody takes).
    void HandOverFrame(int code, int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec,
                       uint32_t usec, int codec, uint32_t frameNo, int byte29);
    // A buffer to the sink; an own one nobody takes is freed.
    void Deliver(int code, int flags, int frameType, uint8_t *data, int length);

    jrtplib::RTPSession &session;
    SinkTarget sink;
    RtpFrameBuffer frame;
    H26xParamSets params;
    int payloadType = -1;
    // H.264 frames end in a PxhTrailer; cleared when the stream has none.
    bool pxhMode = false;
    // A given SSRC is the only one whose program-stream packets are taken.
    bool ssrcSet = false;
    uint32_t ssrc = 0;

private:
    uint16_t m_lastSeq = 0;
    bool m_lastSeqSet = false;
};
