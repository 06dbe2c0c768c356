/*
 * Rebuilds H.264 frames from RTP payloads that end in a PxhTrailer. DealPxh gathers FU-A fragments
 * or a single payload in m_frame, and PxhFinish checks the trailer, cuts it off and passes the
 * frame to FinishFrame. The trailer's numbers tie a frame to its predecessor and its key frame, so
 * a gap holds back delivery until the next key frame.
 */
#include "CH264RtpSession.h"

#include "PxhTrailer.h"
#include "h26x_bits.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

// Returns 1 when a frame was finished, 0 while fragments are still due, and -1 when the payload
// was dropped. The payload must hold at least one byte, since p[0] is read at once.
int CH264RtpSession::DealPxh(const RtpHeader &h, bool loss)
{
    if (Room(0) != 0)
        return -1;
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    if (type == 28) {
        if (n < 2) {
            Reset();
            return -1;
        }
        uint8_t fu = p[1];
        bool s = fu & 0x80, e = fu & 0x40, r = fu & 0x20;
        if (s && e) {
            rtsp_log("[rtp264]line = %d \n", __LINE__);
            return -1;
        }
        if (s) {
            m_dataLen = 0;
            // A fragment without its start, or behind a loss, cannot be completed, so the rest of
            // the unit is dropped until the next S bit.
            m_fragment = true;
        } else if (loss || r || !m_fragment) {
            m_dataLen = 0;
            m_fragment = false;
            return -1;
        }
        const uint8_t *data = p + 2;
        int dn = n - 2;
        // Five extra bytes leave room for the start code and the rebuilt NAL header.
        if (Room(dn + 5) != 0)
            return -1;
        if (s && !StartCodeLength(data, dn)) {
            // The data brings its own start code when it has one; otherwise
            // the unit is rebuilt behind ours.
            static const uint8_t sc[4] = {0, 0, 0, 1};
            Append(sc, 4);
            // The top three bits come from the indicator and the type from the FU header: 0x7C and
            // 0x85 give 0x65.
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | (fu & 0x1f));
            Append(&nal, 1);
        }
        Append(data, dn);
        if (!e)
            return 0;
        m_fragment = false;
        return PxhFinish(h.timestamp, true);
    }
    if (Room(n + 4) != 0)
        return -1;
    if (StartCodeLength(p + 1, n - 1)) {
        Append(p + 1, n - 1);
    } else {
        AppendStartCode();
        Append(p, n);
    }
    return PxhFinish(h.timestamp, false);
}

int CH264RtpSession::PxhFinish(uint32_t ts, bool fragmented)
{
    if (m_dataLen < static_cast<int>(sizeof(PxhTrailer))) {
        Reset();
        m_dataLen = 0;
        return -1;
    }
    uint8_t *data = m_frame + kHeaderSpace;
    PxhTrailer t;
    // Copied out because the trailer can lie at an unaligned address.
    memcpy(&t, data + m_dataLen - sizeof t, sizeof t);
    if (t.magic != PXH_TRAILER_MAGIC) {
        m_dataLen = 0;
        if (fragmented) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&t);
            rtsp_log("[rtp264.%d]invalid Pxh header flag = %x addr = %x [%x %x %x %x]\n", __LINE__,
                     t.magic, static_cast<unsigned>(m_dataLen), b[0], b[1], b[2], b[3]);
            // A stream whose first fragmented frame has no trailer is no Pxh
            // stream: the ordinary depacketisers take over.
            if (!m_pxhTrailerSeen)
                m_pxhMode = false;
        }
        return -1;
    }
    m_pxhTrailerSeen = true;
    int frameLen = m_dataLen - static_cast<int>(sizeof t);
    bool key = t.frame_no == t.key_frame_no;
    if (key) {
        m_pxhKeyFrameNo = t.key_frame_no;
        m_pxhFrameNo = t.frame_no;
        int code = 0;
        int at = FindStartCode(data, frameLen, 0, &code);
        // Looks for parameter sets ahead of the first slice, where the walk ends.
        while (at >= 0 && at + code < frameLen) {
            int nal = at + code;
            int next = FindStartCode(data, frameLen, nal, &code);
            int end = next < 0 ? frameLen : next;
            int type = data[nal] & 0x1f;
            if (type == 7) {
                ParseSps(data + nal + 1, end - nal - 1, false);
                m_spsInFrame = true;
            } else if (type == 8) {
                m_ppsInFrame = true;
            } else if (type == 1 || type == 5) {
                break;
            }
            at = next;
        }
    } else {
        // After frame 100, frame 102 is refused and m_pxhFrameNo stays at 100, so later frames
        // fail too until a key frame sets both numbers anew.
        if (t.frame_no != m_pxhFrameNo + 1 || t.key_frame_no != m_pxhKeyFrameNo) {
            m_dataLen = 0;
            return -1;
        }
        m_pxhFrameNo = t.frame_no;
    }
    m_dataLen = frameLen;
    FinishFrame(key ? KUVO_FRAME_I : KUVO_FRAME_P, ts, false, 0, 0, KUVO_CODEC_H264, t.frame_no);
    return 1;
}
