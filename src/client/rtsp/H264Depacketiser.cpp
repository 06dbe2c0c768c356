// H.264 per slice: each slice is a frame, until a second slice of one
// picture shows that pictures of several slices are sent; then the
// per-picture mode takes over.
#include "H264Depacketiser.h"

#include "h26x_bits.h"
#include "rtsp_defs.h"
#include <client/common/kuvo_frame_hdr.h>

#include <vector>

static std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new H264Depacketiser(context));
}

int H264Depacketiser::Deal(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (m_ctx.CheckPayload(h) != 0)
        return -1;
    if (m_ctx.pxhMode)
        return DealPxh(h, m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n"));
    if (m_multiSlice)
        return DealPictures(h, m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d m ssrc = %x\n"));
    return DealSlices(h, m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %x\n"));
}

void H264Depacketiser::Reset(bool requested)
{
    m_fragment = false;
    m_picEnd = 0;
    m_held = false;
    // A picture of several slices lost one of them.
    if (requested)
        m_skipPicture = m_multiSlice;
}

bool H264Depacketiser::SliceUsable(bool loss) const
{
    int t = m_ps.sliceType;
    // Slice types 0..4 (P, B, I, SP, SI); a P slice may refer to what was lost.
    return t >= 0 && t <= 4 && !(t == 0 && loss);
}

int H264Depacketiser::FrameType() const
{
    static const int kTypes[5] = {KUVO_FRAME_P, KUVO_FRAME_B, KUVO_FRAME_I, KUVO_FRAME_P,
                                  KUVO_FRAME_B};
    return m_ps.sliceType >= 0 && m_ps.sliceType <= 4 ? kTypes[m_ps.sliceType]
                                                      : static_cast<int>(KUVO_FRAME_P);
}

void H264Depacketiser::FinishFrame(uint32_t rtpTs, bool hasTime, uint32_t sec, uint32_t usec,
                                   uint32_t frameNo)
{
    m_picEnd = 0;
    H26xDepacketiser::FinishFrame(FrameType(), rtpTs, hasTime, sec, usec, KUVO_CODEC_H264, frameNo,
                                  RTSP_STREAM_H264);
}

bool H264Depacketiser::FinishSlice(const RtpHeader &h, int type, bool hasTime, uint32_t sec,
                                   uint32_t usec, bool last)
{
    TakeFragmentTime(&hasTime, &sec, &usec);
    m_picSliceType = m_ps.sliceType;
    m_picTs = h.timestamp;
    m_picFrameNum = m_ps.frameNum;
    m_picIdrPicId = m_ps.idrPicId;
    m_picNal = type;
    if (!last) {
        // More of this access unit follows: a second slice of the picture
        // would belong to this frame.
        m_held = true;
        m_picEnd = m_buf.len;
        m_heldHasTime = hasTime;
        m_heldSec = sec;
        m_heldUsec = usec;
        m_fragTime = false;
        return false;
    }
    FinishFrame(h.timestamp, hasTime, sec, usec, ++m_buf.counter);
    return true;
}

void H264Depacketiser::DeliverHeld()
{
    m_held = false;
    if (m_picEnd <= 0 || m_picEnd > m_buf.len) {
        m_picEnd = 0;
        return;
    }
    // Parameter sets taken in behind the held slice belong to what follows.
    std::vector<uint8_t> tail(m_buf.Data() + m_picEnd, m_buf.Data() + m_buf.len);
    m_buf.len = m_picEnd;
    int sliceType = m_ps.sliceType;
    m_ps.sliceType = m_picSliceType;
    FinishFrame(static_cast<uint32_t>(m_picTs), m_heldHasTime, m_heldSec, m_heldUsec,
                ++m_buf.counter);
    m_ps.sliceType = sliceType;
    if (!tail.empty() && m_buf.Room(static_cast<int>(tail.size())) == 0)
        m_buf.Append(tail.data(), static_cast<int>(tail.size()));
}

bool H264Depacketiser::HeldMayGoOn(const RtpHeader &h, int type) const
{
    // A payloader that repeats the parameter sets sends them in front of
    // every slice of a key picture, with the picture's timestamp: the held
    // slice's picture may go on behind them. Anything else ends it.
    return h.timestamp == static_cast<uint32_t>(m_picTs) &&
           (type == H264_NAL_SPS || type == H264_NAL_PPS);
}

void H264Depacketiser::DropPicture()
{
    m_buf.len = 0;
    m_picEnd = 0;
    m_held = false;
    m_fragment = false;
    m_fragTime = false;
    m_ps.ClearInFrame();
}

bool H264Depacketiser::SamePictureSlice(int type) const
{
    return H264IsSlice(type) && type == m_picNal && m_ps.firstMb > 0 &&
           ((type == H264_NAL_IDR && m_ps.idrPicId == m_picIdrPicId) ||
            (type == H264_NAL_SLICE && m_ps.frameNum == m_picFrameNum));
}

bool H264Depacketiser::PeekSlice(const uint8_t *p, int n, int *type)
{
    int t = p[0] & 0x1f;
    if (t == H264_NAL_FU_A && n > 2 && (p[1] & FU_START)) {
        *type = p[1] & H264_FU_TYPE;
        if (H264IsSlice(*type))
            m_ps.ParseSliceHeader(p + 2, n - 2);
        return H264IsSlice(*type);
    }
    if (t == H264_NAL_STAP_A && n > 3) {
        int off = 1;
        const uint8_t *unit = nullptr;
        int size = 0;
        if (!NextAggregatedUnit(p, n, &off, &unit, &size) || size < 2)
            return false;
        *type = unit[0] & 0x1f;
        if (H264IsSlice(*type))
            m_ps.ParseSliceHeader(unit + 1, size - 1);
        return H264IsSlice(*type);
    }
    *type = t;
    if (H264IsSlice(t) && n > 1)
        m_ps.ParseSliceHeader(p + 1, n - 1);
    return H264IsSlice(t) && n > 1;
}

void H264Depacketiser::CarryHeldIntoPictures()
{
    // The held slice is the start of a picture of several slices: from now on
    // whole pictures are gathered, this one included.
    m_held = false;
    m_multiSlice = true;
    m_picMarker = false;
    // The held slice was taken with its sets; per-picture mode keeps them.
    m_ps.spsInFrame = m_ps.ppsInFrame = true;
}

void H264Depacketiser::SkipBrokenPicture()
{
    // The slices of a picture that lost one of them, up to the next picture.
    DropPicture();
    m_multiSlice = true;
    m_skipPicture = true;
}

void H264Depacketiser::NoteOtherUnit(int type, const uint8_t *unit, int len, bool whole)
{
    if (type == H264_NAL_SPS) {
        m_ps.ParseSps(unit + 1, len - 1, false);
        m_ps.spsInFrame = true;
        if (whole)
            m_ps.StoreInBand(H264_NAL_SPS, unit, len, false);
    } else if (type == H264_NAL_PPS) {
        m_ps.ppsInFrame = true;
        if (whole)
            m_ps.StoreInBand(H264_NAL_PPS, unit, len, false);
    }
}

void H264Depacketiser::ScanNal(int type, const uint8_t *data, int len, bool whole)
{
    // One NAL unit of the given type, or Annex B data when the payload itself
    // begins with a start code.
    int code = StartCodeLength(data, len);
    int pos = 0, nalType = type, end = len;
    if (code) {
        pos = code;
        int next = FindStartCode(data, len, pos, nullptr);
        end = next < 0 ? len : next;
        if (pos >= len)
            return;
        nalType = data[pos] & 0x1f;
    }
    for (;;) {
        const uint8_t *nal = data + pos;
        int nalLen = end - pos;
        m_ps.curNal = nalType;
        if (H264IsSlice(nalType)) {
            if (nalType == H264_NAL_IDR)
                m_ps.InsertStored(m_buf, false);
            m_ps.ParseSliceHeader(nal + 1, nalLen - 1);
            return;
        }
        NoteOtherUnit(nalType, nal, nalLen, whole);
        if (!code || end >= len)
            return;
        int c = 0;
        FindStartCode(data, len, end, &c);
        pos = end + c;
        if (pos >= len)
            return;
        int next = FindStartCode(data, len, pos, nullptr);
        end = next < 0 ? len : next;
        nalType = data[pos] & 0x1f;
    }
}

int H264Depacketiser::DealSlices(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    bool continuation = type == H264_NAL_FU_A && n >= 2 && !(p[1] & FU_START);
    int delivered = 0;

    // A fragmented unit that did not get its end is dropped with what was
    // gathered in front of it; it never joins the next picture.
    if (m_fragment && !continuation)
        DropPicture();
    if (m_held) {
        int peeked = 0;
        if (loss) {
            DropPicture(); // the rest of its access unit may be what was lost
        } else if (h.timestamp == m_picTs && PeekSlice(p, n, &peeked) && SamePictureSlice(peeked)) {
            CarryHeldIntoPictures();
            return DealPictures(h, loss);
        } else if (!continuation && type != H264_NAL_FU_A && type != H264_NAL_STAP_A &&
                   HeldMayGoOn(h, type)) {
            // Kept behind the held slice until the next slice tells.
        } else if (type == H264_NAL_STAP_A && h.timestamp == m_picTs) {
            // Its units are told apart one by one.
        } else {
            DeliverHeld();
            delivered = 1;
        }
    }
    if (type == H264_NAL_FU_A)
        return SliceFragment(h, loss, delivered);
    if (type == H264_NAL_STAP_A)
        return SliceAggregate(h, loss, delivered);
    return SliceSingle(h, loss, delivered);
}

int H264Depacketiser::SliceFragment(const RtpHeader &h, bool loss, int delivered)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 2) {
        m_ctx.RequestReset();
        return -1;
    }
    uint8_t fu = p[1];
    bool s = fu & FU_START, e = fu & FU_END, r = fu & H264_FU_RESERVED;
    int ftype = fu & H264_FU_TYPE;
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
    if (s) {
        m_prevNal = m_ps.curNal;
        m_fragTime = h.ReplayTime(&m_fragSec, &m_fragUsec);
        ScanNal(ftype, p + 1, n - 1, false);
        if (H264IsSlice(ftype) && m_ps.firstMb > 0) {
            // A later slice of a picture whose start is not here.
            SkipBrokenPicture();
            m_fragDiscard = !e;
            return delivered;
        }
        if (ftype == H264_NAL_IDR) {
            m_ps.InsertStored(m_buf, false);
            if (!m_ps.spsInFrame || !m_ps.ppsInFrame) {
                m_buf.len = 0;
                m_fragment = false;
                m_ps.spsInFrame = m_ps.ppsInFrame = false;
                return -1;
            }
        }
        if (H264IsSlice(ftype)) {
            if (!SliceUsable(loss)) {
                m_ctx.RequestReset();
                return -1;
            }
            m_ps.spsInFrame = m_ps.ppsInFrame = false;
        }
        if (m_buf.Room(n + 3) != 0)
            return -1;
        m_buf.AppendStartCode();
        m_fragType = ftype;
        m_fragStart = m_buf.len;
        uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | ftype);
        m_buf.Append(&nal, 1);
        m_buf.Append(p + 2, n - 2);
    } else {
        if (m_buf.Room(n) != 0)
            return -1;
        m_buf.Append(p + 2, n - 2);
    }
    if (!e)
        return delivered;
    m_fragment = false;
    if (!H264IsSlice(ftype)) {
        m_ps.StoreFragmented(m_buf, m_fragType, m_fragStart, false);
        return delivered;
    }
    if (!SliceUsable(false)) {
        m_ctx.RequestReset();
        return -1;
    }
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);
    return FinishSlice(h, ftype, hasTime, rsec, rusec, h.marker) ? 1 : delivered;
}

int H264Depacketiser::SliceAggregate(const RtpHeader &h, bool loss, int delivered)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);
    int off = 1;
    while (off < n) {
        const int unitAt = off;
        const uint8_t *unit = nullptr;
        int size = 0;
        if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
            m_ctx.RequestReset();
            return -1;
        }
        int utype = unit[0] & 0x1f;
        if (m_held && !HeldMayGoOn(h, utype)) {
            // A slice held back from earlier in this packet or before it.
            if (H264IsSlice(utype) && size > 1) {
                m_ps.ParseSliceHeader(unit + 1, size - 1);
                if (SamePictureSlice(utype)) {
                    CarryHeldIntoPictures();
                    int r = PictureAggregate(p, n, unitAt, h, loss);
                    return r < 0 ? -1 : (r | delivered);
                }
            }
            DeliverHeld();
            delivered = 1;
        }
        m_prevNal = m_ps.curNal;
        m_ps.curNal = utype;
        m_fragment = false;
        if (utype == H264_NAL_IDR && m_prevNal == H264_NAL_SLICE)
            m_ps.ClearInFrame();
        if (utype == H264_NAL_IDR)
            m_ps.InsertStored(m_buf, false);
        if (H264IsSlice(utype)) {
            m_ps.ParseSliceHeader(unit + 1, size - 1);
            if (m_ps.firstMb > 0) {
                SkipBrokenPicture();
                return delivered;
            }
        }
        if (m_buf.Room(size + 4) != 0)
            return -1;
        m_buf.AppendStartCode();
        m_buf.Append(unit, size);
        NoteOtherUnit(utype, unit, size, true);
        if (H264IsSlice(utype)) {
            if (!m_ps.spsInFrame || !m_ps.ppsInFrame || !SliceUsable(loss)) {
                m_ctx.RequestReset();
                return -1;
            }
            if (FinishSlice(h, utype, hasTime, rsec, rusec, h.marker && off >= n))
                delivered = 1;
        }
    }
    return delivered;
}

int H264Depacketiser::SliceSingle(const RtpHeader &h, bool loss, int delivered)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    m_prevNal = m_ps.curNal;
    ScanNal(p[0] & 0x1f, p, n, true);
    m_fragment = false;
    bool slice = H264IsSlice(m_ps.curNal);
    if (slice && m_ps.firstMb > 0) {
        SkipBrokenPicture();
        return delivered;
    }
    if (m_ps.curNal == H264_NAL_IDR) {
        m_ps.InsertStored(m_buf, false);
        if (!m_ps.spsInFrame || !m_ps.ppsInFrame) {
            m_buf.len = 0;
            m_ps.spsInFrame = m_ps.ppsInFrame = false;
            return -1;
        }
    }
    if (slice) {
        if (!SliceUsable(loss)) {
            m_ctx.RequestReset();
            return -1;
        }
        m_ps.spsInFrame = m_ps.ppsInFrame = false;
    }
    if (m_buf.Room(n + 4) != 0)
        return -1;
    m_buf.AppendStartCode();
    m_buf.Append(p, n);
    if (!slice)
        return delivered;
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);
    return FinishSlice(h, m_ps.curNal, hasTime, rsec, rusec, h.marker) ? 1 : delivered;
}

const RtpDepacketiserHandler kH264DepacketiserHandler = {"H264", true, create};
