/*
 * Rebuilds H.264 frames from RTP payloads that hold a single NAL unit, several aggregated ones
 * (type 24) or a fragment of one (type 28). DealH264 makes a frame of each slice and holds it back
 * when more of its access unit may follow. If the next slice turns out to belong to the same
 * picture, the session changes to per-picture mode, where DealH264MultiSlice gathers slices until
 * another picture begins. ParseSliceHeader overwrites the current slice fields, so the m_pic
 * fields keep those of the picture already in the buffer.
 */
#include "CH264RtpSession.h"

#include "h26x_bits.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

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

// Ends a slice whose bytes are all in the buffer. Returns true when the frame went out and false
// when it is held; the next packet, or the next unit of the same packet, then decides through
// DeliverHeld or CarryHeldIntoPictures.
bool CH264RtpSession::FinishH264(const RtpHeader &h, int type, bool hasTime, uint32_t sec,
                                 uint32_t usec, bool last)
{
    // The last fragment of a unit may carry no replay time; the one noted at its first fragment is
    // used then.
    if (!hasTime && m_fragTime) {
        hasTime = true;
        sec = m_fragSec;
        usec = m_fragUsec;
    }
    m_picSliceType = m_sliceType;
    m_picTs = h.timestamp;
    m_picFrameNum = m_frameNum;
    m_picIdrPicId = m_idrPicId;
    m_picNal = type;
    if (!last) {
        // More of this access unit follows: a second slice of the picture
        // would belong to this frame.
        m_held = true;
        m_picEnd = m_dataLen;
        m_heldHasTime = hasTime;
        m_heldSec = sec;
        m_heldUsec = usec;
        m_fragTime = false;
        return false;
    }
    FinishFrame(H264FrameType(), h.timestamp, hasTime, sec, usec, KUVO_CODEC_H264,
                ++m_frameCounter);
    return true;
}

void CH264RtpSession::DeliverHeld()
{
    m_held = false;
    // An end mark outside the gathered data means there is no whole slice left to deliver.
    if (m_picEnd <= 0 || m_picEnd > m_dataLen) {
        m_picEnd = 0;
        return;
    }
    m_dataLen = m_picEnd;
    // Looking at the next slice has already overwritten m_sliceType, and H264FrameType reads that
    // field. The held slice's type is put in for the call and the newer one restored afterwards.
    int sliceType = m_sliceType;
    m_sliceType = m_picSliceType;
    FinishFrame(H264FrameType(), static_cast<uint32_t>(m_picTs), m_heldHasTime, m_heldSec,
                m_heldUsec, KUVO_CODEC_H264, ++m_frameCounter);
    m_sliceType = sliceType;
}

void CH264RtpSession::DropPicture()
{
    m_dataLen = 0;
    // An end mark of 0 is how H264MultiSliceUnit recognises that no picture has begun.
    m_picEnd = 0;
    m_held = false;
    m_fragment = false;
    m_fragTime = false;
    ClearInFrame();
}

bool CH264RtpSession::SamePictureSlice(int type) const
{
    // The first slice of a picture starts at macroblock 0, so only a later one can continue it.
    // IDR slices are matched by their picture id and type 1 slices by frame number: after a slice
    // with frame number 7, one with 7 and first macroblock 40 belongs to it, one with 8 does not.
    return is_slice(type) && type == m_picNal && m_firstMb > 0 &&
           ((type == 5 && m_idrPicId == m_picIdrPicId) ||
            (type == 1 && m_frameNum == m_picFrameNum));
}

// Finds out whether a payload begins with a slice and parses its header into the current slice
// fields, without adding anything to the frame. For an aggregated packet only the first unit is
// looked at.
bool CH264RtpSession::PeekSlice(const uint8_t *p, int n, int *type)
{
    int t = p[0] & 0x1f;
    // Only the first fragment holds the slice header. It begins at the third byte, behind the FU
    // indicator and FU header.
    if (t == 28 && n > 2 && (p[1] & 0x80)) {
        *type = p[1] & 0x1f;
        if (is_slice(*type))
            ParseSliceHeader(p + 2, n - 2);
        return is_slice(*type);
    }
    if (t == 24 && n > 3) {
        // The bytes 24, 0, 9, 0x65 announce a unit of 9 bytes and type 5, whose slice header
        // starts at p + 4 with 8 bytes left. A size below 2 leaves no room for a slice behind the
        // NAL header.
        int size = p[1] << 8 | p[2];
        if (size < 2 || size > n - 3)
            return false;
        *type = p[3] & 0x1f;
        if (is_slice(*type))
            ParseSliceHeader(p + 4, size - 1);
        return is_slice(*type);
    }
    *type = t;
    if (is_slice(t) && n > 1)
        ParseSliceHeader(p + 1, n - 1);
    return is_slice(t) && n > 1;
}

void CH264RtpSession::CarryHeldIntoPictures()
{
    // The held slice is the start of a picture of several slices: from now on
    // whole pictures are gathered, this one included.
    m_held = false;
    m_multiSlice = true;
    // A slice is held only when it did not close its access unit, so the picture cannot count as
    // complete yet.
    m_picMarker = false;
    // The held slice was taken with its sets; per-picture mode keeps them.
    m_spsInFrame = m_ppsInFrame = true;
}

void CH264RtpSession::SkipBrokenPicture()
{
    // The slices of a picture that lost one of them, up to the next picture.
    DropPicture();
    // The skip flag is acted on in H264MultiSliceUnit, so skipping also needs per-picture mode. It
    // lasts until a slice with first macroblock 0 arrives.
    m_multiSlice = true;
    m_skipPicture = true;
}

// Walks the units of a payload up to its first slice, noting parameter sets and parsing the slice
// header on the way. m_curNal ends up as the type of the last unit looked at, which DealH264
// relies on. With whole false the data is only the first piece of a unit, so a parameter set in it
// is not stored yet.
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
    // For Annex B data holding types 7, 8 and 5, the first two passes note the sets and the third
    // parses the slice and returns. Without a start code there is just one pass.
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

// Handles one payload of at least one byte in the mode that makes a frame per slice. Returns 1
// when a frame went out, be it this packet's or the one held before, 0 when none did, and -1 when
// the packet was refused.
int CH264RtpSession::DealH264(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    uint32_t rsec = 0, rusec = 0;
    bool hasTime = h.ReplayTime(&rsec, &rusec);
    bool continuation = type == 28 && n >= 2 && !(p[1] & 0x80);
    int delivered = 0;

    // A fragmented unit that did not get its end is dropped with what was
    // gathered in front of it; it never joins the next picture.
    if (m_fragment && !continuation)
        DropPicture();
    // The held slice is settled before anything of this packet is appended, because its frame must
    // end where it ended.
    if (m_held) {
        int peeked = 0;
        if (loss) {
            DropPicture(); // the rest of its access unit may be what was lost
        } else if (h.timestamp == m_picTs && PeekSlice(p, n, &peeked) && SamePictureSlice(peeked)) {
            CarryHeldIntoPictures();
            // PeekSlice added nothing to the buffer, so the whole packet can be handled again from
            // its start.
            return DealH264MultiSlice(h, loss);
        } else {
            DeliverHeld();
            delivered = 1;
        }
    }

    if (type == 28) {
        if (n < 2) {
            Reset();
            return -1;
        }
        uint8_t fu = p[1];
        bool s = fu & 0x80, e = fu & 0x40, r = fu & 0x20;
        int ftype = fu & 0x1f;
        if (s) {
            m_fragment = true;
        } else if (loss) {
            Reset();
            return -1;
        }
        // A set reserved bit, or a continuation with no first fragment before it, cannot be joined
        // to anything.
        if (r || (!s && !m_fragment)) {
            Reset();
            return -1;
        }
        if (s) {
            m_prevNal = m_curNal;
            m_fragTime = hasTime;
            m_fragSec = rsec;
            m_fragUsec = rusec;
            // The FU header at p + 1 takes the place of the NAL header, so the scan finds the
            // slice header at p + 2, just as in an unfragmented unit.
            ScanH264Nal(ftype, p + 1, n - 1, false);
            if (is_slice(ftype) && m_firstMb > 0) {
                // A later slice of a picture whose start is not here.
                SkipBrokenPicture();
                // Unless this fragment is also the last, the remaining ones are still to come, and
                // DealH264MultiSlice throws them away.
                m_fragDiscard = !e;
                return delivered;
            }
            if (ftype == 5) {
                InsertStored(false);
                // An IDR slice is only passed on with both parameter sets; without them the
                // gathered data is given up.
                if (!m_spsInFrame || !m_ppsInFrame) {
                    m_dataLen = 0;
                    m_fragment = false;
                    m_spsInFrame = m_ppsInFrame = false;
                    return -1;
                }
            }
            if (is_slice(ftype)) {
                // After a loss a P slice is refused, since the picture it refers to may be the one
                // that was lost.
                if (m_sliceType < 0 || m_sliceType > 4 || (m_sliceType == 0 && loss)) {
                    Reset();
                    return -1;
                }
                // The sets count for this slice only; a following IDR slice needs its own.
                m_spsInFrame = m_ppsInFrame = false;
            }
            // A payload of 1400 bytes adds 1403: four for the start code, one for the rebuilt NAL
            // header and 1398 of data.
            if (Room(n + 3) != 0)
                return -1;
            AppendStartCode();
            m_fragType = ftype;
            m_fragStart = m_dataLen;
            // The upper three bits come from the FU indicator and the type from the FU header:
            // 0x7c and 0x85 give 0x65.
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | ftype);
            Append(&nal, 1);
            Append(p + 2, n - 2);
        } else {
            if (Room(n) != 0)
                return -1;
            Append(p + 2, n - 2);
        }
        if (!e)
            return delivered;
        m_fragment = false;
        // A fragmented parameter set can be stored only now that its last piece is in. It stays in
        // the buffer in front of the next slice.
        if (!is_slice(ftype)) {
            StoreFragmentedSet(false);
            return delivered;
        }
        if (m_sliceType < 0 || m_sliceType > 4) {
            Reset();
            return -1;
        }
        return FinishH264(h, ftype, hasTime, rsec, rusec, h.marker) ? 1 : delivered;
    }

    if (type == 24) {
        int off = 1;
        while (off < n) {
            // Kept from before the offset moves on, so that MultiSliceStap can start again at this
            // very unit if it continues the held picture.
            const int unitAt = off;
            const uint8_t *unit = nullptr;
            int size = 0;
            if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
                Reset();
                return -1;
            }
            int utype = unit[0] & 0x1f;
            if (m_held) {
                // A slice held back from earlier in this packet.
                if (is_slice(utype) && size > 1) {
                    ParseSliceHeader(unit + 1, size - 1);
                    if (SamePictureSlice(utype)) {
                        CarryHeldIntoPictures();
                        int r = MultiSliceStap(p, n, unitAt, h, loss);
                        return r < 0 ? -1 : (r | delivered);
                    }
                }
                DeliverHeld();
                delivered = 1;
            }
            m_prevNal = m_curNal;
            m_curNal = utype;
            m_fragment = false;
            // This applies only when the IDR slice directly follows a type 1 unit. With the order
            // 1, 7, 8, 5 the previous type is 8, and the sets just gathered keep counting.
            if (utype == 5 && m_prevNal == 1)
                ClearInFrame();
            if (utype == 5)
                InsertStored(false);
            if (is_slice(utype)) {
                ParseSliceHeader(unit + 1, size - 1);
                if (m_firstMb > 0) {
                    SkipBrokenPicture();
                    return delivered;
                }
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
                // The marker speaks for the whole packet, so only a slice in its final unit is the
                // last. A slice with units behind it is held and settled in the next pass.
                if (FinishH264(h, utype, hasTime, rsec, rusec, h.marker && off >= n))
                    delivered = 1;
            }
        }
        return delivered;
    }

    // A single NAL unit.
    m_prevNal = m_curNal;
    // A payload with start codes may begin with parameter sets and hold its slice further on. The
    // steps below therefore go by m_curNal, as the scan left it, and not by the first byte.
    ScanH264Nal(type, p, n, true);
    m_fragment = false;
    if (is_slice(m_curNal) && m_firstMb > 0) {
        SkipBrokenPicture();
        return delivered;
    }
    if (m_curNal == 5) {
        // This has to come before the payload is appended, so that sets added here stand in front
        // of the slice.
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
    // Other units just wait in the buffer and go out with the slice that follows them.
    if (!slice)
        return delivered;
    return FinishH264(h, m_curNal, hasTime, rsec, rusec, h.marker) ? 1 : delivered;
}

// Per-picture mode: slices gather until the next picture begins; the units
// in front of that picture's first slice (delimiter, parameter sets, SEI)
// go with it, not with the picture before.
void CH264RtpSession::DeliverWaiting()
{
    if (m_picEnd <= 0 || m_picEnd > m_dataLen || !is_slice(m_picNal)) {
        m_picEnd = 0;
        return;
    }
    // The tail is copied before the frame goes out, because the buffer is not this picture's
    // alone. With 9000 bytes gathered and the picture ending at 8970, the last 30 are saved and
    // then become the start of the next picture.
    std::vector<uint8_t> tail(m_frame + kHeaderSpace + m_picEnd,
                              m_frame + kHeaderSpace + m_dataLen);
    m_dataLen = m_picEnd;
    int sliceType = m_sliceType;
    m_sliceType = m_picSliceType;
    FinishFrame(H264FrameType(), static_cast<uint32_t>(m_picTs), false, 0, 0, KUVO_CODEC_H264,
                ++m_frameCounter);
    m_sliceType = sliceType;
    m_picEnd = 0;
    m_picMarker = false;
    if (!tail.empty() && Room(static_cast<int>(tail.size())) == 0)
        Append(tail.data(), static_cast<int>(tail.size()));
}

// Takes one slice, or the first fragment of one, and delivers the waiting picture if the slice
// opens another. The NAL header comes separately because a fragment's is rebuilt and not in the
// packet. Returns 1 or 0 for delivered or not, kSliceSkipped when the slice was left out, and -1
// when it was refused.
int CH264RtpSession::H264MultiSliceUnit(uint8_t nalHeader, const uint8_t *body, int len,
                                        const RtpHeader &h, bool loss, bool whole, bool last)
{
    int type = nalHeader & 0x1f;
    m_prevNal = m_curNal;
    m_curNal = type;
    ParseSliceHeader(body, len);
    if (m_skipPicture) {
        // While skipping, a slice with a first macroblock above 0 still belongs to a picture whose
        // beginning is gone. One that starts at 0 ends the skipping and is handled normally.
        if (m_firstMb > 0)
            return kSliceSkipped;
        m_skipPicture = false;
    }
    int delivered = 0;
    // A change of IDR picture id, NAL type or frame number marks a new picture: of type 1 slices
    // numbered 7, 7 and 8, the third sends out the first two as one frame.
    if (m_dataLen > 0 && is_slice(m_picNal) &&
        (m_idrPicId != m_picIdrPicId || type != m_picNal || m_frameNum != m_picFrameNum) &&
        m_picEnd > 0 && m_picEnd <= m_dataLen) {
        if (m_firstMb > 0) {
            // Another picture without its first slice: the waiting one is
            // whole only when its last packet said so.
            if (m_picMarker)
                DeliverWaiting();
            SkipBrokenPicture();
            return kSliceSkipped;
        }
        DeliverWaiting();
        delivered = 1;
    } else if (m_picEnd == 0 && m_firstMb > 0) {
        // A later slice with no picture begun: its start is not here.
        SkipBrokenPicture();
        return kSliceSkipped;
    }
    if (type == 5 && m_picNal == 1) {
        // The previous picture's sets do not count; those already gathered
        // in front of this picture's first slice do.
        ClearInFrame();
        const uint8_t *d = m_frame ? m_frame + kHeaderSpace : nullptr;
        int code = 0;
        // After DeliverWaiting the buffer holds only what came behind the last picture, so a set
        // found here belongs to the new one.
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
    m_fragStart = m_dataLen;
    Append(&nalHeader, 1);
    Append(body, len);
    // A first fragment is not accepted yet. DealH264MultiSlice calls AcceptMultiSlice when the end
    // fragment arrives, and until then m_picEnd stays at the last whole slice.
    if (!whole)
        return delivered;
    return AcceptMultiSlice(type, h.timestamp, loss, last) ? delivered : -1;
}

// Makes the slice at the end of the buffer part of the waiting picture. Moving m_picEnd is what
// separates the picture from units appended later, and the copied fields are what the next slice
// is compared with. The set flags stay as they are, since further slices of the picture need them
// too.
bool CH264RtpSession::AcceptMultiSlice(int type, uint32_t ts, bool loss, bool last)
{
    if (!m_spsInFrame || !m_ppsInFrame || m_sliceType < 0 || m_sliceType > 4 ||
        (m_sliceType == 0 && loss)) {
        // The picture cannot be handed on whole; its other slices go too.
        SkipBrokenPicture();
        return false;
    }
    m_picSliceType = m_sliceType;
    m_picTs = ts;
    m_picFrameNum = m_frameNum;
    m_picIdrPicId = m_idrPicId;
    m_picNal = type;
    m_picEnd = m_dataLen;
    m_picMarker = last;
    return true;
}

void CH264RtpSession::MultiSliceOther(int type, const uint8_t *unit, int len, bool whole)
{
    if (type == 7) {
        ParseSps(unit + 1, len - 1, false);
        m_spsInFrame = true;
        // The first piece of a fragmented set is only noted as present; StoreFragmentedSet follows
        // once its end is in.
        if (whole)
            StoreInBand(7, unit, len, false);
    } else if (type == 8) {
        m_ppsInFrame = true;
        if (whole)
            StoreInBand(8, unit, len, false);
    }
}

// Takes the units of an aggregated packet from off onwards: 1 for a whole packet, or the offset of
// the unit at which DealH264 changed mode.
int CH264RtpSession::MultiSliceStap(const uint8_t *p, int n, int off, const RtpHeader &h, bool loss)
{
    int delivered = 0;
    while (off < n) {
        const uint8_t *unit = nullptr;
        int size = 0;
        if (!NextAggregatedUnit(p, n, &off, &unit, &size)) {
            Reset();
            return -1;
        }
        int utype = unit[0] & 0x1f;
        if (is_slice(utype)) {
            int r = H264MultiSliceUnit(unit[0], unit + 1, size - 1, h, loss, true,
                                       h.marker && off >= n);
            if (r < 0)
                return -1;
            // A skipped slice does not end the loop, because the same packet may go on with the
            // first slice of the next picture. Its code must not be mixed into the delivered flag.
            if (r != kSliceSkipped)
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

// Handles one payload in per-picture mode, with the same return values as DealH264. Broken
// fragments and losses are dealt with first, so that the unit handling below starts from either a
// consistent picture or an empty buffer.
int CH264RtpSession::DealH264MultiSlice(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    int type = p[0] & 0x1f;
    bool continuation = type == 28 && n >= 2 && !(p[1] & 0x80);
    int delivered = 0;

    // A fragmented unit that lost its end or a middle piece: its picture is
    // incomplete, so it goes with every other slice of it.
    if (m_fragment && (!continuation || loss)) {
        SkipBrokenPicture();
        m_fragDiscard = continuation;
    }
    if (m_fragDiscard) {
        if (continuation) {
            // The end bit closes the unit being thrown away; this last piece is dropped as well.
            if (p[1] & 0x40)
                m_fragDiscard = false;
            return 0;
        }
        m_fragDiscard = false;
    }
    if (loss) {
        // A waiting picture whose last packet carried the marker is whole;
        // any other may be missing the lost packet.
        if (m_picEnd > 0 && m_picMarker) {
            // Delivery has to come first, since SkipBrokenPicture empties the buffer.
            DeliverWaiting();
            delivered = 1;
        }
        SkipBrokenPicture();
    }

    if (type == 28) {
        if (n < 2) {
            Reset();
            return -1;
        }
        uint8_t fu = p[1];
        bool s = fu & 0x80, e = fu & 0x40, r = fu & 0x20;
        // A unit that fits into one packet is not sent as a fragment, so both bits together are
        // refused.
        if (s && e) {
            rtsp_log("[rtp264]line = %d \n", __LINE__);
            return -1;
        }
        if (s) {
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
        if (s) {
            uint8_t nal = static_cast<uint8_t>((p[0] & 0xe0) | (fu & 0x1f));
            int code = StartCodeLength(data, dn);
            // Some payloads carry a start code inside the first fragment. The real NAL header then
            // follows it: for 00 00 00 01 65 the header becomes 0x65 and the data starts five
            // bytes further on.
            if (code && dn > code) {
                nal = data[code];
                data += code + 1;
                dn -= code + 1;
            }
            m_fragType = nal & 0x1f;
            if (is_slice(m_fragType)) {
                int r2 = H264MultiSliceUnit(nal, data, dn, h, loss, false, false);
                if (r2 < 0)
                    return -1;
                // The remaining fragments of a skipped slice have nothing to join, so they are
                // discarded up to the end bit.
                if (r2 == kSliceSkipped) {
                    m_fragment = false;
                    m_fragDiscard = true;
                    return delivered;
                }
                delivered |= r2;
            } else {
                if (Room(dn + 5) != 0)
                    return -1;
                AppendStartCode();
                m_fragStart = m_dataLen;
                Append(&nal, 1);
                Append(data, dn);
                // MultiSliceOther skips one byte as the NAL header, so it is given the byte before
                // the data; that byte itself is not read.
                MultiSliceOther(m_fragType, data - 1, dn + 1, false);
            }
        } else {
            if (Room(dn) != 0)
                return -1;
            Append(data, dn);
        }
        if (e) {
            m_fragment = false;
            // The slice fields still hold what the first fragment's header gave, as continuations
            // are appended without parsing.
            if (is_slice(m_fragType) && !AcceptMultiSlice(m_fragType, h.timestamp, loss, h.marker))
                return -1;
            if (!is_slice(m_fragType))
                StoreFragmentedSet(false);
        }
        return delivered;
    }

    if (type == 24) {
        int r2 = MultiSliceStap(p, n, 1, h, loss);
        return r2 < 0 ? -1 : (r2 | delivered);
    }

    int code = StartCodeLength(p, n);
    // The payload's own start code is cut off because one is written in front of each unit below.
    // A payload with nothing behind it is ignored.
    if (code) {
        if (n <= code)
            return delivered;
        p += code;
        n -= code;
        type = p[0] & 0x1f;
    }
    m_fragment = false;
    if (is_slice(type)) {
        int r2 = H264MultiSliceUnit(p[0], p + 1, n - 1, h, loss, true, h.marker);
        if (r2 < 0)
            return -1;
        // Even when the slice is skipped, a picture delivered earlier in this call is still
        // reported.
        return r2 == kSliceSkipped ? delivered : (r2 | delivered);
    }
    if (Room(n + 4) != 0)
        return -1;
    AppendStartCode();
    Append(p, n);
    MultiSliceOther(type, p, n, true);
    return delivered;
}
