// H.265 (RFC 7798: single NAL unit, AP, FU): each slice is a frame, as
// Annex B behind the frame header.
#include "H26xDepacketiser.h"
#include "RtpHeader.h"
#include "h26x_bits.h"
#include "rtsp_defs.h"
#include <client/common/kuvo_frame_hdr.h>

namespace {
// Turns each packet into units and hands every usable slice on as a frame of its own. Deal sorts
// packets by type: fragments go to Fragment, single and aggregated units to Unit, and both let
// ScanNal read a unit before they append it. Parameter sets and other units without picture data
// stay in the shared buffer and leave with the next slice. The in-frame flags in m_ps say which
// sets the buffer holds, so they have to be cleared when it is handed over or dropped.
class H265Depacketiser final : public H26xDepacketiser
{
public:
    explicit H265Depacketiser(RtpReceiveContext &context) : H26xDepacketiser(context) {}

    int Deal(const uint8_t *packet, int length) override;

private:
    // The slice type read last is usable: known, and no P slice after a loss.
    bool SliceUsable(bool loss) const
    {
        int t = m_ps.sliceType; // B, P, I
        return t >= 0 && t <= 2 && !(t == 1 && loss);
    }
    int FrameType() const;
    void Finish(const RtpHeader &h);
    void DropPicture();
    void ScanNal(int type, const uint8_t *data, int len, bool whole);
    int Fragment(const RtpHeader &h, bool loss);
    int Unit(const uint8_t *unit, int len, const RtpHeader &h, bool loss, bool *delivered);
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new H265Depacketiser(context));
}
} // namespace

int H265Depacketiser::Deal(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (m_ctx.CheckPayload(h) != 0)
        return -1;
    bool loss = m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %x\n");
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 2) {
        m_ctx.RequestReset();
        return -1;
    }
    // The type is the six bits behind the top bit of a two-byte header: 0x26 gives 19.
    int type = (p[0] >> 1) & 0x3f;
    // A fragmented unit that did not get its end is dropped with what was
    // gathered in front of it; it never joins the next picture.
    if (m_fragment && !(type == H265_NAL_FU && n >= 3 && !(p[2] & FU_START)))
        DropPicture();
    if (type == H265_NAL_FU)
        return Fragment(h, loss);

    // Unit sets this for each slice it hands on, so a packet with several slices still returns 1.
    bool delivered = false;
    if (type == H265_NAL_AP) {
        // Each unit behind its 16-bit size, as in STAP-A.
        int off = 2;
        while (off < n) {
            const uint8_t *unit = nullptr;
            int size = 0;
            if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
                m_ctx.RequestReset();
                return -1;
            }
            if (Unit(unit, size, h, loss, &delivered) != 0)
                return -1;
        }
        return delivered ? 1 : 0;
    }
    if (Unit(p, n, h, loss, &delivered) != 0)
        return -1;
    return delivered ? 1 : 0;
}

// The flags go with the data; left set, they would keep InsertStored from giving the next key
// frame its sets.
void H265Depacketiser::DropPicture()
{
    m_buf.len = 0;
    m_fragment = false;
    m_fragTime = false;
    m_ps.ClearInFrame();
}

int H265Depacketiser::FrameType() const
{
    static const int kTypes[3] = {KUVO_FRAME_B, KUVO_FRAME_P, KUVO_FRAME_I};
    return m_ps.sliceType >= 0 && m_ps.sliceType <= 2 ? kTypes[m_ps.sliceType]
                                                      : static_cast<int>(KUVO_FRAME_P);
}

// The replay time of the packet that ends the slice wins; that of the first fragment is the
// fallback.
void H265Depacketiser::Finish(const RtpHeader &h)
{
    uint32_t sec = 0, usec = 0;
    bool hasTime = h.ReplayTime(&sec, &usec);
    TakeFragmentTime(&hasTime, &sec, &usec);
    m_picSliceType = m_ps.sliceType;
    m_picTs = h.timestamp;
    FinishFrame(FrameType(), h.timestamp, hasTime, sec, usec, KUVO_CODEC_H265, ++m_buf.counter,
                RTSP_STREAM_H265);
}

void H265Depacketiser::ScanNal(int type, const uint8_t *data, int len, bool whole)
{
    // data: the unit after its two-byte NAL header.
    m_ps.curNal = type;
    // The order matters: InsertStored may read a stored PPS, and the slice header is parsed with
    // the bit counts that PPS sets. curNal is set earlier because the parser looks at it too.
    if (type <= H265_NAL_VCL_LAST) {
        if (H265IsIrap(type))
            m_ps.InsertStored(m_buf, true);
        m_ps.ParseH265SliceHeader(data, len);
    } else if (type == H265_NAL_SPS) {
        m_ps.ParseH265Sps(data, len);
        m_ps.spsInFrame = true;
    } else if (type == H265_NAL_PPS) {
        m_ps.ParseH265Pps(data, len);
        m_ps.ppsInFrame = true;
    } else if (type == H265_NAL_VPS) {
        m_ps.vpsInFrame = true;
    }
    // The two header bytes must lie directly in front of data. A first fragment is not whole, so
    // its set is stored by StoreFragmented at the end fragment.
    if (whole && type >= H265_NAL_VPS && type <= H265_NAL_PPS)
        m_ps.StoreInBand(type, data - 2, len + 2, true);
}

int H265Depacketiser::Unit(const uint8_t *unit, int len, const RtpHeader &h, bool loss,
                           bool *delivered)
{
    if (len < 2) {
        m_ctx.RequestReset();
        return -1;
    }
    int type = (unit[0] >> 1) & 0x3f;
    m_prevNal = m_ps.curNal;
    m_fragment = false;
    // Runs before the unit is appended, so that stored sets land in front of a key picture.
    ScanNal(type, unit + 2, len - 2, true);
    if (m_buf.Room(len + 4) != 0)
        return -1;
    m_buf.AppendStartCode();
    m_buf.Append(unit, len);
    // A key picture cannot be decoded without all its sets, so it is dropped when neither the
    // stream nor the store supplied them.
    if (H265IsIrap(type) && !(m_ps.spsInFrame && m_ps.ppsInFrame && m_ps.vpsInFrame)) {
        m_buf.len = 0;
        m_ps.ClearInFrame();
        return -1;
    }
    if (type > H265_NAL_IRAP_LAST)
        return 0;
    if (!SliceUsable(loss)) {
        m_buf.len = 0;
        return -1;
    }
    m_ps.ClearInFrame();
    Finish(h);
    *delivered = true;
    return 0;
}

int H265Depacketiser::Fragment(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 3) {
        m_ctx.RequestReset();
        return -1;
    }
    uint8_t fu = p[2];
    bool s = fu & FU_START, e = fu & FU_END;
    int ftype = fu & H265_FU_TYPE;
    if (s) {
        m_fragment = true;
    } else if (loss || !m_fragment) {
        m_ctx.RequestReset();
        return -1;
    }
    const uint8_t *data = p + 3;
    int dn = n - 3;
    if (s) {
        m_prevNal = m_ps.curNal;
        m_fragType = ftype;
        // Kept because the last fragment may carry no replay time.
        m_fragTime = h.ReplayTime(&m_fragSec, &m_fragUsec);
        ScanNal(ftype, data, dn, false);
        if (H265IsIrap(ftype) && !(m_ps.spsInFrame && m_ps.ppsInFrame)) {
            m_buf.len = 0;
            m_fragment = false;
            m_ps.ClearInFrame();
            return -1;
        }
        if (ftype <= H265_NAL_VCL_LAST) {
            // The slice type is known from the first fragment, so an unusable slice is refused
            // before its data is gathered.
            if (!SliceUsable(loss)) {
                m_buf.len = 0;
                m_fragment = false;
                return -1;
            }
            m_ps.ClearInFrame();
        }
        // Four bytes of start code and two of NAL header.
        if (m_buf.Room(dn + 6) != 0)
            return -1;
        m_buf.AppendStartCode();
        m_fragStart = m_buf.len;
        // The FU type takes the place of the packet type, while the outer two bits of the first
        // byte and the whole second byte are kept: 0x62 with type 19 becomes 0x26.
        uint8_t nal[2] = {static_cast<uint8_t>((p[0] & 0x81) | (ftype << 1)), p[1]};
        m_buf.Append(nal, 2);
        m_buf.Append(data, dn);
    } else {
        if (m_buf.Room(dn) != 0)
            return -1;
        m_buf.Append(data, dn);
    }
    if (!e)
        return 0;
    m_fragment = false;
    // A finished parameter set is stored for later key pictures and also stays in the buffer for
    // the next slice.
    if (m_fragType > H265_NAL_VCL_LAST) {
        m_ps.StoreFragmented(m_buf, m_fragType, m_fragStart, true);
        return 0;
    }
    Finish(h);
    return 1;
}

const RtpDepacketiserHandler kH265DepacketiserHandler = {"H265", true, create};
