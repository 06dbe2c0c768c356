// The Pxh variant of H.264: every frame ends in a PxhTrailer whose frame
// numbers tell a key frame and a gap.
#include "H264Depacketiser.h"

#include "PxhTrailer.h"
#include "h26x_bits.h"
#include "rtsp_defs.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

// Gathers one frame in the shared buffer, from fragments or from a single packet, and lets
// PxhFinish judge it by its trailer. A start fragment empties the buffer, later ones append to it,
// and the end fragment or a single packet leads on to PxhFinish. That checks the trailer and cuts
// it off, reads the parameter sets of a key frame and hands the rest over. The result is 1 for a
// frame handed over, 0 while more fragments are due and -1 for a dropped frame.
int H264Depacketiser::DealPxh(const RtpHeader &h, bool loss)
{
    if (m_buf.Room(0) != 0)
        return -1;
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    if (type == H264_NAL_FU_A) {
        if (n < 2) {
            m_ctx.RequestReset();
            return -1;
        }
        uint8_t fu = p[1];
        bool s = fu & FU_START, e = fu & FU_END, r = fu & H264_FU_RESERVED;
        if (s && e) {
            rtsp_log("[rtp264]line = %d \n", __LINE__);
            return -1;
        }
        if (s) {
            m_buf.len = 0;
            m_fragment = true;
        } else if (loss || r || !m_fragment) {
            // With m_fragment cleared, the remaining fragments of this frame end here too, until
            // the next start fragment.
            m_buf.len = 0;
            m_fragment = false;
            return -1;
        }
        const uint8_t *data = p + 2;
        int dn = n - 2;
        if (m_buf.Room(dn + 5) != 0)
            return -1;
        if (s && !StartCodeLength(data, dn)) {
            // The data brings its own start code when it has one; otherwise
            // the unit is rebuilt behind ours.
            m_buf.AppendStartCode();
            // The top three bits come from the FU indicator and the type from the FU header: 0x7c
            // and 0x85 give 0x65.
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | (fu & H264_FU_TYPE));
            m_buf.Append(&nal, 1);
        }
        m_buf.Append(data, dn);
        if (!e)
            return 0;
        m_fragment = false;
        return PxhFinish(h.timestamp, true);
    }
    if (m_buf.Room(n + 4) != 0)
        return -1;
    // When a start code follows the first byte, the unit behind it is complete and that first byte
    // is left out.
    if (StartCodeLength(p + 1, n - 1)) {
        m_buf.Append(p + 1, n - 1);
    } else {
        m_buf.AppendStartCode();
        m_buf.Append(p, n);
    }
    return PxhFinish(h.timestamp, false);
}

int H264Depacketiser::PxhFinish(uint32_t ts, bool fragmented)
{
    if (m_buf.len < static_cast<int>(sizeof(PxhTrailer))) {
        m_ctx.RequestReset();
        m_buf.len = 0;
        return -1;
    }
    uint8_t *data = m_buf.Data();
    PxhTrailer t;
    memcpy(&t, data + m_buf.len - sizeof t, sizeof t);
    if (t.magic != PXH_TRAILER_MAGIC) {
        m_buf.len = 0;
        if (fragmented) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&t);
            rtsp_log("[rtp264.%d]invalid Pxh header flag = %x addr = %x [%x %x %x %x]\n", __LINE__,
                     t.magic, static_cast<unsigned>(m_buf.len), b[0], b[1], b[2], b[3]);
            // A stream whose first fragmented frame has no trailer is no Pxh
            // stream: the ordinary depacketisers take over.
            if (!m_pxhTrailerSeen)
                m_ctx.pxhMode = false;
        }
        return -1;
    }
    // From here on a bad trailer costs its own frame but no longer ends the mode.
    m_pxhTrailerSeen = true;
    int frameLen = m_buf.len - static_cast<int>(sizeof t);
    bool key = t.frame_no == t.key_frame_no;
    if (key) {
        m_pxhKeyFrameNo = t.key_frame_no;
        m_pxhFrameNo = t.frame_no;
        int code = 0;
        int at = FindStartCode(data, frameLen, 0, &code);
        while (at >= 0 && at + code < frameLen) {
            int nal = at + code;
            int next = FindStartCode(data, frameLen, nal, &code);
            int end = next < 0 ? frameLen : next;
            int type = data[nal] & 0x1f;
            if (type == H264_NAL_SPS) {
                m_ps.ParseSps(data + nal + 1, end - nal - 1, false);
                m_ps.spsInFrame = true;
            } else if (type == H264_NAL_PPS) {
                m_ps.ppsInFrame = true;
            } else if (H264IsSlice(type)) {
                break;
            }
            at = next;
        }
    } else {
        // After key frame 40, a lost 41 makes 42 fail, since m_pxhFrameNo is still 40. It stays
        // there, so later frames fail as well until a key frame, which is taken at any number,
        // sets both counters anew.
        if (t.frame_no != m_pxhFrameNo + 1 || t.key_frame_no != m_pxhKeyFrameNo) {
            m_buf.len = 0;
            return -1;
        }
        m_pxhFrameNo = t.frame_no;
    }
    m_buf.len = frameLen;
    m_picEnd = 0;
    // The class has its own FinishFrame, which hides the base one, so the call must be qualified.
    H26xDepacketiser::FinishFrame(key ? KUVO_FRAME_I : KUVO_FRAME_P, ts, false, 0, 0,
                                  KUVO_CODEC_H264, t.frame_no, RTSP_STREAM_H264);
    return 1;
}
