/*
 * Turns H.265 RTP payloads into start-code-delimited frames in m_frame. DealH265 sorts a payload
 * into a fragment, an aggregate or a single unit. Each unit passes through ScanH265Nal before its
 * bytes are appended, because the tests that follow rely on the slice type and parameter-set flags
 * that the scan sets. Parameter sets wait in the buffer and leave with the first complete slice
 * behind them, which FinishH265 hands over. The two packet methods return -1 when data is given
 * up; DealH265 returns 1 for a delivered frame and 0 while more is needed.
 */
#include "CH264RtpSession.h"
#include "h26x_bits.h"

#include <client/common/kuvo_frame_hdr.h>

// Random access pictures by NAL type: BLA, IDR and CRA. The reserved types 22 and 23 do not count.
static bool is_irap(int type)
{
    return type >= 16 && type <= 21;
}

int CH264RtpSession::H265FrameType() const
{
    // H.265 numbers slice types B 0, P 1, I 2, unlike H.264, where P is 0 and B is 1. The -1 of an
    // unreadable header falls back to P.
    static const int kTypes[3] = {KUVO_FRAME_B, KUVO_FRAME_P, KUVO_FRAME_I};
    return m_sliceType >= 0 && m_sliceType <= 2 ? kTypes[m_sliceType]
                                                : static_cast<int>(KUVO_FRAME_P);
}

void CH264RtpSession::FinishH265(const RtpHeader &h, bool hasTime, uint32_t sec, uint32_t usec)
{
    // The packet that completes a unit may lack the replay time that its start fragment carried.
    if (!hasTime && m_fragTime) {
        hasTime = true;
        sec = m_fragSec;
        usec = m_fragUsec;
    }
    m_picSliceType = m_sliceType;
    m_picTs = h.timestamp;
    FinishFrame(H265FrameType(), h.timestamp, hasTime, sec, usec, KUVO_CODEC_H265,
                ++m_frameCounter);
}

void CH264RtpSession::ScanH265Nal(int type, const uint8_t *data, int len, bool whole)
{
    // data: the unit after its two-byte NAL header.
    m_curNal = type;
    if (type <= 23) {
        if (is_irap(type))
            InsertStored(true);
        ParseH265SliceHeader(data, len);
    } else if (type == 33) {
        ParseH265Sps(data, len);
        m_spsInFrame = true;
    } else if (type == 34) {
        ParseH265Pps(data, len);
        m_ppsInFrame = true;
    } else if (type == 32) {
        m_vpsInFrame = true;
    }
    // data - 2 steps back to the NAL header, so this holds only for a whole unit. In a fragment
    // those bytes are the end of the payload header and the FU header.
    if (whole && type >= 32 && type <= 34)
        StoreInBand(type, data - 2, len + 2, true);
}

int CH264RtpSession::H265Unit(const uint8_t *unit, int len, const RtpHeader &h, bool loss,
                              bool *delivered)
{
    if (len < 2) {
        Reset();
        return -1;
    }
    int type = (unit[0] >> 1) & 0x3f;
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);
    m_prevNal = m_curNal;
    m_fragment = false;
    ScanH265Nal(type, unit + 2, len - 2, true);
    // Four of the bytes are for the start code.
    if (Room(len + 4) != 0)
        return -1;
    AppendStartCode();
    Append(unit, len);
    // A random access picture cannot be decoded without its parameter sets, so everything gathered
    // is given up with it.
    if (is_irap(type) && !(m_spsInFrame && m_ppsInFrame && m_vpsInFrame)) {
        m_dataLen = 0;
        ClearInFrame();
        return -1;
    }
    if (type > 21)
        return 0;
    // After a loss a P slice (1) may predict from a picture that never arrived. This test needs
    // the slice type that ScanH265Nal has just read.
    if (m_sliceType < 0 || m_sliceType > 2 || (m_sliceType == 1 && loss)) {
        m_dataLen = 0;
        return -1;
    }
    ClearInFrame();
    FinishH265(h, hasTime, rsec, rusec);
    *delivered = true;
    return 0;
}

int CH264RtpSession::DealH265(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 2) {
        Reset();
        return -1;
    }
    // The type is the six bits below the top bit: 0x42 gives 33, an SPS.
    int type = (p[0] >> 1) & 0x3f;
    // A fragmented unit that did not get its end is dropped with what was
    // gathered in front of it; it never joins the next picture.
    if (m_fragment && !(type == 49 && n >= 3 && !(p[2] & 0x80)))
        DropPicture();

    if (type == 49) {
        if (n < 3) {
            Reset();
            return -1;
        }
        // The FU header holds start, end and the real type: 0x93 is a start fragment of type 19,
        // an IDR slice.
        uint8_t fu = p[2];
        bool s = fu & 0x80, e = fu & 0x40;
        int ftype = fu & 0x3f;
        if (s) {
            // A loss before a start fragment does no harm to this unit, since it begins here; a
            // continuation needs an unbroken run from its start.
            m_fragment = true;
        } else if (loss || !m_fragment) {
            Reset();
            return -1;
        }
        const uint8_t *data = p + 3;
        int dn = n - 3;
        if (s) {
            m_prevNal = m_curNal;
            m_fragType = ftype;
            m_fragTime = h.ReplayTime(&m_fragSec, &m_fragUsec);
            ScanH265Nal(ftype, data, dn, false);
            if (is_irap(ftype) && !(m_spsInFrame && m_ppsInFrame)) {
                m_dataLen = 0;
                m_fragment = false;
                ClearInFrame();
                return -1;
            }
            if (ftype <= 23) {
                if (m_sliceType < 0 || m_sliceType > 2 || (m_sliceType == 1 && loss)) {
                    m_dataLen = 0;
                    m_fragment = false;
                    return -1;
                }
                ClearInFrame();
            }
            if (Room(dn + 6) != 0)
                return -1;
            AppendStartCode();
            m_fragStart = m_dataLen;
            // The unit's own header was not sent. It is rebuilt from the payload header with the
            // type replaced: 0x62 (type 49) and ftype 19 give 0x26.
            uint8_t nal[2] = {static_cast<uint8_t>((p[0] & 0x81) | (ftype << 1)), p[1]};
            Append(nal, 2);
            Append(data, dn);
        } else {
            if (Room(dn) != 0)
                return -1;
            Append(data, dn);
        }
        if (!e)
            return 0;
        m_fragment = false;
        // A parameter set or other non-slice unit completes no picture; its bytes stay in the
        // buffer in front of the slice to come.
        if (m_fragType > 23) {
            StoreFragmentedSet(true);
            return 0;
        }
        uint32_t rsec = 0, rusec = 0;
        bool hasTime = h.ReplayTime(&rsec, &rusec);
        FinishH265(h, hasTime, rsec, rusec);
        return 1;
    }

    bool delivered = false;
    if (type == 48) {
        // An aggregation packet: each unit behind its 16-bit size, as STAP-A.
        int off = 2;
        while (off < n) {
            const uint8_t *unit = nullptr;
            int size = 0;
            if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
                Reset();
                return -1;
            }
            if (H265Unit(unit, size, h, loss, &delivered) != 0)
                return -1;
        }
        return delivered ? 1 : 0;
    }
    if (H265Unit(p, n, h, loss, &delivered) != 0)
        return -1;
    return delivered ? 1 : 0;
}
