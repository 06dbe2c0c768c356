// H.264 per picture: slices gather until the next picture begins; the units
// in front of that picture's first slice (delimiter, parameter sets, SEI)
// go with it, not with the picture before.
#include "H264Depacketiser.h"

#include "h26x_bits.h"
#include "rtsp_log.h"

#include <vector>

void H264Depacketiser::DeliverWaiting()
{
    if (m_picEnd <= 0 || m_picEnd > m_buf.len || !H264IsSlice(m_picNal)) {
        m_picEnd = 0;
        return;
    }
    std::vector<uint8_t> tail(m_buf.Data() + m_picEnd, m_buf.Data() + m_buf.len);
    m_buf.len = m_picEnd;
    int sliceType = m_ps.sliceType;
    m_ps.sliceType = m_picSliceType;
    FinishFrame(static_cast<uint32_t>(m_picTs), false, 0, 0, ++m_buf.counter);
    m_ps.sliceType = sliceType;
    m_picEnd = 0;
    m_picMarker = false;
    if (!tail.empty() && m_buf.Room(static_cast<int>(tail.size())) == 0)
        m_buf.Append(tail.data(), static_cast<int>(tail.size()));
}

int H264Depacketiser::PictureUnit(uint8_t nalHeader, const uint8_t *body, int len,
                                  const RtpHeader &h, bool loss, bool whole, bool last)
{
    int type = nalHeader & 0x1f;
    m_prevNal = m_ps.curNal;
    m_ps.curNal = type;
    m_ps.ParseSliceHeader(body, len);
    if (m_skipPicture) {
        if (m_ps.firstMb > 0)
            return kSliceSkipped;
        m_skipPicture = false;
    }
    int delivered = 0;
    // Two pictures in a row may share frame_num and NAL type (B pictures that
    // are not references); every slice of one picture has its timestamp, and
    // only its first slice begins at macroblock 0.
    bool otherPicture = m_ps.idrPicId != m_picIdrPicId || type != m_picNal ||
                        m_ps.frameNum != m_picFrameNum ||
                        h.timestamp != static_cast<uint32_t>(m_picTs) || m_ps.firstMb == 0;
    if (m_buf.len > 0 && H264IsSlice(m_picNal) && otherPicture && m_picEnd > 0 &&
        m_picEnd <= m_buf.len) {
        if (m_ps.firstMb > 0) {
            // Another picture without its first slice: the waiting one is
            // whole only when its last packet said so.
            if (m_picMarker)
                DeliverWaiting();
            SkipBrokenPicture();
            return kSliceSkipped;
        }
        DeliverWaiting();
        delivered = 1;
    } else if (m_picEnd == 0 && m_ps.firstMb > 0) {
        // A later slice with no picture begun: its start is not here.
        SkipBrokenPicture();
        return kSliceSkipped;
    }
    if (type == H264_NAL_IDR && m_picNal == H264_NAL_SLICE) {
        // The previous picture's sets do not count; those already gathered
        // in front of this picture's first slice do.
        m_ps.ClearInFrame();
        const uint8_t *d = m_buf.frame ? m_buf.Data() : nullptr;
        int code = 0;
        for (int at = FindStartCode(d, m_buf.len, 0, &code); at >= 0 && at + code < m_buf.len;
             at = FindStartCode(d, m_buf.len, at + code, &code)) {
            int t = d[at + code] & 0x1f;
            m_ps.spsInFrame = m_ps.spsInFrame || t == H264_NAL_SPS;
            m_ps.ppsInFrame = m_ps.ppsInFrame || t == H264_NAL_PPS;
        }
    }
    if (type == H264_NAL_IDR)
        m_ps.InsertStored(m_buf, false);
    if (m_buf.Room(len + 5) != 0)
        return -1;
    m_buf.AppendStartCode();
    m_fragStart = m_buf.len;
    m_buf.Append(&nalHeader, 1);
    m_buf.Append(body, len);
    if (!whole)
        return delivered;
    return AcceptPictureSlice(type, h.timestamp, loss, last) ? delivered : -1;
}

bool H264Depacketiser::AcceptPictureSlice(int type, uint32_t ts, bool loss, bool last)
{
    if (!m_ps.spsInFrame || !m_ps.ppsInFrame || !SliceUsable(loss)) {
        // The picture cannot be handed on whole; its other slices go too.
        SkipBrokenPicture();
        return false;
    }
    m_picSliceType = m_ps.sliceType;
    m_picTs = ts;
    m_picFrameNum = m_ps.frameNum;
    m_picIdrPicId = m_ps.idrPicId;
    m_picNal = type;
    m_picEnd = m_buf.len;
    m_picMarker = last;
    return true;
}

int H264Depacketiser::PictureAggregate(const uint8_t *p, int n, int off, const RtpHeader &h,
                                       bool loss)
{
    int delivered = 0;
    while (off < n) {
        const uint8_t *unit = nullptr;
        int size = 0;
        if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
            m_ctx.RequestReset();
            return -1;
        }
        int utype = unit[0] & 0x1f;
        if (H264IsSlice(utype)) {
            int r = PictureUnit(unit[0], unit + 1, size - 1, h, loss, true, h.marker && off >= n);
            if (r < 0)
                return -1;
            if (r != kSliceSkipped)
                delivered |= r;
        } else {
            if (m_buf.Room(size + 4) != 0)
                return -1;
            m_buf.AppendStartCode();
            m_buf.Append(unit, size);
            NoteOtherUnit(utype, unit, size, true);
        }
    }
    return delivered;
}

int H264Depacketiser::PictureFragment(const RtpHeader &h, bool loss, int delivered)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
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
        m_fragment = true;
    } else if (loss) {
        m_ctx.RequestReset();
        return -1;
    }
    if (r || (!s && !m_fragment)) {
        m_ctx.RequestReset();
        return -1;
    }
    const uint8_t *data = p + 2;
    int dn = n - 2;
    if (s) {
        uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | (fu & H264_FU_TYPE));
        int code = StartCodeLength(data, dn);
        if (code && dn > code) {
            nal = data[code];
            data += code + 1;
            dn -= code + 1;
        }
        m_fragType = nal & 0x1f;
        if (H264IsSlice(m_fragType)) {
            int r2 = PictureUnit(nal, data, dn, h, loss, false, false);
            if (r2 < 0)
                return -1;
            if (r2 == kSliceSkipped) {
                m_fragment = false;
                m_fragDiscard = true;
                return delivered;
            }
            delivered |= r2;
        } else {
            if (m_buf.Room(dn + 5) != 0)
                return -1;
            m_buf.AppendStartCode();
            m_fragStart = m_buf.len;
            m_buf.Append(&nal, 1);
            m_buf.Append(data, dn);
            NoteOtherUnit(m_fragType, data - 1, dn + 1, false);
        }
    } else {
        if (m_buf.Room(dn) != 0)
            return -1;
        m_buf.Append(data, dn);
    }
    if (e) {
        m_fragment = false;
        if (H264IsSlice(m_fragType) && !AcceptPictureSlice(m_fragType, h.timestamp, loss, h.marker))
            return -1;
        if (!H264IsSlice(m_fragType))
            m_ps.StoreFragmented(m_buf, m_fragType, m_fragStart, false);
    }
    return delivered;
}

int H264Depacketiser::DealPictures(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    bool continuation = type == H264_NAL_FU_A && n >= 2 && !(p[1] & FU_START);
    int delivered = 0;

    // A fragmented unit that lost its end or a middle piece: its picture is
    // incomplete, so it goes with every other slice of it.
    if (m_fragment && (!continuation || loss)) {
        SkipBrokenPicture();
        m_fragDiscard = continuation;
    }
    if (m_fragDiscard) {
        if (continuation) {
            if (p[1] & FU_END)
                m_fragDiscard = false;
            return 0;
        }
        m_fragDiscard = false;
    }
    if (loss) {
        // A waiting picture whose last packet carried the marker is whole;
        // any other may be missing the lost packet.
        if (m_picEnd > 0 && m_picMarker) {
            DeliverWaiting();
            delivered = 1;
        }
        SkipBrokenPicture();
    }

    if (type == H264_NAL_FU_A)
        return PictureFragment(h, loss, delivered);
    if (type == H264_NAL_STAP_A) {
        int r2 = PictureAggregate(p, n, 1, h, loss);
        return r2 < 0 ? -1 : (r2 | delivered);
    }

    int code = StartCodeLength(p, n);
    if (code) {
        if (n <= code)
            return delivered;
        p += code;
        n -= code;
        type = p[0] & 0x1f;
    }
    m_fragment = false;
    if (H264IsSlice(type)) {
        int r2 = PictureUnit(p[0], p + 1, n - 1, h, loss, true, h.marker);
        if (r2 < 0)
            return -1;
        return r2 == kSliceSkipped ? delivered : (r2 | delivered);
    }
    if (m_buf.Room(n + 4) != 0)
        return -1;
    m_buf.AppendStartCode();
    m_buf.Append(p, n);
    NoteOtherUnit(type, p, n, true);
    return delivered;
}
