#include "CH264RtpSession.h"

#include "client/device/kuvo_frame_hdr.h"
#include "h26x_bits.h"
#include "rtsp_log.h"

#include <vector>

static bool is_slice(int type)
{
    return type == 1 || type == 5;
}

int CH264RtpSession::H264FrameType() const
{
    static const int kTypes[5] = {KUVO_FRAME_P, KUVO_FRAME_B, KUVO_FRAME_I, KUVO_FRAME_P,
                                  KUVO_FRAME_B};
    return m_sliceType >= 0 && m_sliceType <= 4 ? kTypes[m_sliceType]
                                                : static_cast<int>(KUVO_FRAME_P);
}

void CH264RtpSession::FinishH264(const RtpHeader &h, bool hasTime, uint32_t sec, uint32_t usec)
{
    if (!hasTime && m_fragTime) {
        hasTime = true;
        sec = m_fragSec;
        usec = m_fragUsec;
    }
    m_picSliceType = m_sliceType;
    m_picTs = h.timestamp;
    m_picFrameNum = m_frameNum;
    m_picIdrPicId = m_idrPicId;
    FinishFrame(H264FrameType(), h.timestamp, hasTime, sec, usec, KUVO_CODEC_H264,
                ++m_frameCounter);
}

void CH264RtpSession::ScanH264Nal(int type, const uint8_t *data, int len, bool whole)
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
        m_curNal = nalType;
        if (nalType == 7) {
            ParseSps(nal + 1, nalLen - 1, false);
            m_spsInFrame = true;
            if (whole)
                StoreInBand(7, nal, nalLen, false);
        } else if (nalType == 8) {
            m_ppsInFrame = true;
            if (whole)
                StoreInBand(8, nal, nalLen, false);
        } else if (is_slice(nalType)) {
            if (nalType == 5)
                InsertStored(false);
            ParseSliceHeader(nal + 1, nalLen - 1);
            return;
        }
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

bool CH264RtpSession::MultiSliceSwitch()
{
    if (m_curNal != m_prevNal || !is_slice(m_curNal) || m_firstMb <= 0)
        return false;
    bool samePicture = (m_curNal == 5 && m_idrPicId == m_picIdrPicId) ||
                       (m_curNal == 1 && m_frameNum == m_picFrameNum);
    if (!samePicture)
        return false;
    m_multiSlice = true;
    m_dataLen = 0;
    m_picEnd = 0;
    ClearInFrame();
    m_prevNal = 0;
    m_picIdrPicId = 0;
    m_picFrameNum = 0;
    m_picNal = 0;
    m_fragment = false;
    m_frameCounter = 0;
    return true;
}

int CH264RtpSession::DealH264(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);

    if (type == 28) {
        if (n < 2) {
            Reset();
            return -1;
        }
        uint8_t fu = p[1];
        bool s = fu & 0x80, e = fu & 0x40, r = fu & 0x20;
        int ftype = fu & 0x1f;
        if (s) {
            if (m_fragment)
                m_dataLen = 0;
            m_fragment = true;
        } else if (loss) {
            Reset();
            return -1;
        }
        if (r || (!s && !m_fragment)) {
            Reset();
            return -1;
        }
        if (s) {
            m_prevNal = m_curNal;
            m_fragTime = hasTime;
            m_fragSec = rsec;
            m_fragUsec = rusec;
            ScanH264Nal(ftype, p + 1, n - 1, false);
            if (MultiSliceSwitch())
                return 0;
            if (ftype == 5) {
                InsertStored(false);
                if (!m_spsInFrame || !m_ppsInFrame) {
                    m_dataLen = 0;
                    m_fragment = false;
                    m_spsInFrame = m_ppsInFrame = false;
                    return -1;
                }
            }
            if (is_slice(ftype)) {
                if (m_sliceType < 0 || m_sliceType > 4 || (m_sliceType == 0 && loss)) {
                    Reset();
                    return -1;
                }
                m_spsInFrame = m_ppsInFrame = false;
            }
            if (Room(n + 3) != 0)
                return -1;
            AppendStartCode();
            m_fragType = ftype;
            m_fragStart = m_dataLen;
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | ftype);
            Append(&nal, 1);
            Append(p + 2, n - 2);
        } else {
            if (Room(n) != 0)
                return -1;
            Append(p + 2, n - 2);
        }
        if (!e)
            return 0;
        m_fragment = false;
        if (!is_slice(ftype)) {
            StoreFragmentedSet(false);
            return 0;
        }
        if (m_sliceType < 0 || m_sliceType > 4) {
            Reset();
            return -1;
        }
        FinishH264(h, hasTime, rsec, rusec);
        return 1;
    }

    if (type == 24) {
        int delivered = 0;
        int off = 1;
        while (off < n) {
            if (n - off < 2) {
                Reset();
                return -1;
            }
            int size = p[off] << 8 | p[off + 1];
            off += 2;
            if (size == 0 || size > n - off) {
                Reset();
                return -1;
            }
            const uint8_t *unit = p + off;
            off += size;
            int utype = unit[0] & 0x1f;
            m_prevNal = m_curNal;
            m_curNal = utype;
            m_fragment = false;
            if (utype == 5 && m_prevNal == 1)
                ClearInFrame();
            if (utype == 5)
                InsertStored(false);
            if (is_slice(utype)) {
                ParseSliceHeader(unit + 1, size - 1);
                if (MultiSliceSwitch())
                    return 0;
            }
            if (Room(size + 4) != 0)
                return -1;
            AppendStartCode();
            Append(unit, size);
            if (utype == 7) {
                ParseSps(unit + 1, size - 1, false);
                m_spsInFrame = true;
                StoreInBand(7, unit, size, false);
            } else if (utype == 8) {
                m_ppsInFrame = true;
                StoreInBand(8, unit, size, false);
            }
            if (is_slice(utype)) {
                if (!m_spsInFrame || !m_ppsInFrame || m_sliceType < 0 || m_sliceType > 4 ||
                    (m_sliceType == 0 && loss)) {
                    Reset();
                    return -1;
                }
                FinishH264(h, hasTime, rsec, rusec);
                delivered = 1;
            }
        }
        return delivered;
    }

    // A single NAL unit.
    m_prevNal = m_curNal;
    ScanH264Nal(type, p, n, true);
    m_fragment = false;
    if (MultiSliceSwitch())
        return 0;
    if (m_curNal == 5) {
        InsertStored(false);
        if (!m_spsInFrame || !m_ppsInFrame) {
            m_dataLen = 0;
            m_spsInFrame = m_ppsInFrame = false;
            return -1;
        }
    }
    bool slice = is_slice(m_curNal);
    if (slice) {
        if (m_sliceType < 0 || m_sliceType > 4 || (m_sliceType == 0 && loss)) {
            Reset();
            return -1;
        }
        m_spsInFrame = m_ppsInFrame = false;
    }
    if (Room(n + 4) != 0)
        return -1;
    AppendStartCode();
    Append(p, n);
    if (!slice)
        return 0;
    FinishH264(h, hasTime, rsec, rusec);
    return 1;
}

// Per-picture mode: slices gather until the next picture begins; the units
// in front of that picture's first slice (delimiter, parameter sets, SEI)
// go with it, not with the picture before.
int CH264RtpSession::H264MultiSliceUnit(uint8_t nalHeader, const uint8_t *body, int len,
                                        uint32_t ts, bool loss, bool whole)
{
    int type = nalHeader & 0x1f;
    m_prevNal = m_curNal;
    m_curNal = type;
    ParseSliceHeader(body, len);
    int delivered = 0;
    if (m_dataLen > 0 && is_slice(m_picNal) &&
        (m_idrPicId != m_picIdrPicId || type != m_picNal || m_frameNum != m_picFrameNum) &&
        m_picEnd > 0 && m_picEnd <= m_dataLen) {
        std::vector<uint8_t> tail(m_frame + kHeaderSpace + m_picEnd,
                                  m_frame + kHeaderSpace + m_dataLen);
        m_dataLen = m_picEnd;
        int sliceType = m_sliceType;
        m_sliceType = m_picSliceType;
        FinishFrame(H264FrameType(), static_cast<uint32_t>(m_picTs), false, 0, 0, KUVO_CODEC_H264,
                    ++m_frameCounter);
        m_sliceType = sliceType;
        m_picEnd = 0;
        delivered = 1;
        if (!tail.empty()) {
            if (Room(static_cast<int>(tail.size())) != 0)
                return -1;
            Append(tail.data(), static_cast<int>(tail.size()));
        }
    }
    if (type == 5 && m_picNal == 1) {
        // The previous picture's sets do not count; those already gathered
        // in front of this picture's first slice do.
        ClearInFrame();
        const uint8_t *d = m_frame ? m_frame + kHeaderSpace : nullptr;
        int code = 0;
        for (int at = FindStartCode(d, m_dataLen, 0, &code); at >= 0 && at + code < m_dataLen;
             at = FindStartCode(d, m_dataLen, at + code, &code)) {
            int t = d[at + code] & 0x1f;
            m_spsInFrame = m_spsInFrame || t == 7;
            m_ppsInFrame = m_ppsInFrame || t == 8;
        }
    }
    if (type == 5)
        InsertStored(false);
    if (Room(len + 5) != 0)
        return -1;
    AppendStartCode();
    Append(&nalHeader, 1);
    Append(body, len);
    if (!whole)
        return delivered;
    return AcceptMultiSlice(type, ts, loss) ? delivered : -1;
}

bool CH264RtpSession::AcceptMultiSlice(int type, uint32_t ts, bool loss)
{
    if (!m_spsInFrame || !m_ppsInFrame || m_sliceType < 0 || m_sliceType > 4 ||
        (m_sliceType == 0 && loss)) {
        m_dataLen = 0;
        m_fragment = false;
        m_picEnd = 0;
        return false;
    }
    m_picSliceType = m_sliceType;
    m_picTs = ts;
    m_picFrameNum = m_frameNum;
    m_picIdrPicId = m_idrPicId;
    m_picNal = type;
    m_picEnd = m_dataLen;
    return true;
}

void CH264RtpSession::MultiSliceOther(int type, const uint8_t *unit, int len, bool whole)
{
    if (type == 7) {
        ParseSps(unit + 1, len - 1, false);
        m_spsInFrame = true;
        if (whole)
            StoreInBand(7, unit, len, false);
    } else if (type == 8) {
        m_ppsInFrame = true;
        if (whole)
            StoreInBand(8, unit, len, false);
    }
}

int CH264RtpSession::DealH264MultiSlice(const RtpHeader &h, bool loss)
{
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
            if (m_fragment)
                m_dataLen = m_picEnd = 0;
            m_fragment = true;
        } else if (loss) {
            Reset();
            return -1;
        }
        if (r || (!s && !m_fragment)) {
            Reset();
            return -1;
        }
        const uint8_t *data = p + 2;
        int dn = n - 2;
        int delivered = 0;
        if (s) {
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | (fu & 0x1f));
            int code = StartCodeLength(data, dn);
            if (code && dn > code) {
                nal = data[code];
                data += code + 1;
                dn -= code + 1;
            }
            m_fragType = nal & 0x1f;
            if (is_slice(m_fragType)) {
                delivered = H264MultiSliceUnit(nal, data, dn, h.timestamp, loss, false);
                if (delivered < 0)
                    return -1;
            } else {
                if (Room(dn + 5) != 0)
                    return -1;
                AppendStartCode();
                m_fragStart = m_dataLen;
                Append(&nal, 1);
                Append(data, dn);
                MultiSliceOther(m_fragType, data - 1, dn + 1, false);
            }
        } else {
            if (Room(dn) != 0)
                return -1;
            Append(data, dn);
        }
        if (e) {
            m_fragment = false;
            if (is_slice(m_fragType) && !AcceptMultiSlice(m_fragType, h.timestamp, loss))
                return -1;
            if (!is_slice(m_fragType))
                StoreFragmentedSet(false);
        }
        return delivered;
    }

    if (type == 24) {
        int delivered = 0;
        int off = 1;
        while (off < n) {
            if (n - off < 2) {
                Reset();
                return -1;
            }
            int size = p[off] << 8 | p[off + 1];
            off += 2;
            if (size == 0 || size > n - off) {
                Reset();
                return -1;
            }
            const uint8_t *unit = p + off;
            off += size;
            int utype = unit[0] & 0x1f;
            if (is_slice(utype)) {
                int r = H264MultiSliceUnit(unit[0], unit + 1, size - 1, h.timestamp, loss, true);
                if (r < 0)
                    return -1;
                delivered |= r;
            } else {
                if (Room(size + 4) != 0)
                    return -1;
                AppendStartCode();
                Append(unit, size);
                MultiSliceOther(utype, unit, size, true);
            }
        }
        return delivered;
    }

    int code = StartCodeLength(p, n);
    if (code) {
        if (n <= code)
            return 0;
        p += code;
        n -= code;
        type = p[0] & 0x1f;
    }
    m_fragment = false;
    if (is_slice(type))
        return H264MultiSliceUnit(p[0], p + 1, n - 1, h.timestamp, loss, true);
    if (Room(n + 4) != 0)
        return -1;
    AppendStartCode();
    Append(p, n);
    MultiSliceOther(type, p, n, true);
    return 0;
}
