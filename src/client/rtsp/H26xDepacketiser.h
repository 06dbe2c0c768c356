#pragma once

#include "RtpDepacketiser.h"
#include "RtpReceiveContext.h"

#include <cstdint>

// What the H.264 and H.265 depacketisers share: the session's frame and
// parameter sets, the fragmentation unit in progress and the hand-over of a
// finished picture as Annex B behind the frame header.
class H26xDepacketiser : public RtpDepacketiser
{
protected:
    explicit H26xDepacketiser(RtpReceiveContext &context)
        : m_ctx(context), m_buf(context.frame), m_ps(context.params)
    {}

    void Reset(bool requested) override { m_fragment = false; }

    void FinishFrame(int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec, uint32_t usec,
                     int codec, uint32_t frameNo, int streamCode)
    {
        m_fragTime = false;
        m_ctx.HandOverFrame(streamCode, frameType, rtpTs, hasTime, sec, usec, codec, frameNo, 0);
    }
    // The replay time of the unit's first fragment when its last has none.
    void TakeFragmentTime(bool *hasTime, uint32_t *sec, uint32_t *usec) const
    {
        if (!*hasTime && m_fragTime) {
            *hasTime = true;
            *sec = m_fragSec;
            *usec = m_fragUsec;
        }
    }

    RtpReceiveContext &m_ctx;
    RtpFrameBuffer &m_buf;
    H26xParamSets &m_ps;
    bool m_fragment = false; // a fragmented unit is in progress
    int m_fragType = 0;      // its NAL type
    int m_fragStart = 0;     // where its NAL header lies in the frame data
    // replay time of the first fragment of the frame being built
    bool m_fragTime = false;
    uint32_t m_fragSec = 0;
    uint32_t m_fragUsec = 0;
    int m_prevNal = 0;
    int m_picSliceType = 0;
    uint64_t m_picTs = 0;
};
