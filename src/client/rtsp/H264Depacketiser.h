#pragma once

#include "H26xDepacketiser.h"
#include "RtpHeader.h"

// H.264 (RFC 6184: single NAL unit, STAP-A, FU-A) in three modes: per slice,
// per picture once pictures of several slices are seen (the _Pictures file),
// and the Pxh variant whose frames end in a PxhTrailer (the _Pxh file).
class H264Depacketiser final : public H26xDepacketiser
{
public:
    explicit H264Depacketiser(RtpReceiveContext &context) : H26xDepacketiser(context) {}

    int Deal(const uint8_t *packet, int length) override;
    void Reset(bool requested) override;
    bool MultiSlice() const { return m_multiSlice; }

private:
    static constexpr int kSliceSkipped = 2;

    // The slice type read last is usable: known, and no P slice after a loss.
    bool SliceUsable(bool loss) const;
    int FrameType() const;
    void FinishFrame(uint32_t rtpTs, bool hasTime, uint32_t sec, uint32_t usec, uint32_t frameNo);

    // per slice
    int DealSlices(const RtpHeader &h, bool loss);
    int SliceFragment(const RtpHeader &h, bool loss, int delivered);
    int SliceAggregate(const RtpHeader &h, bool loss, int delivered);
    int SliceSingle(const RtpHeader &h, bool loss, int delivered);
    // Hands the slice on as a frame, or holds it back (false) when its
    // access unit goes on after it.
    bool FinishSlice(const RtpHeader &h, int type, bool hasTime, uint32_t sec, uint32_t usec,
                     bool last);
    void ScanNal(int type, const uint8_t *data, int len, bool whole);
    void DeliverHeld();
    // A unit of this type after the held slice leaves its picture open.
    bool HeldMayGoOn(const RtpHeader &h, int type) const;
    void DropPicture();
    void SkipBrokenPicture();
    void CarryHeldIntoPictures();
    bool SamePictureSlice(int type) const;
    bool PeekSlice(const uint8_t *p, int n, int *type);

    // per picture
    int DealPictures(const RtpHeader &h, bool loss);
    int PictureFragment(const RtpHeader &h, bool loss, int delivered);
    int PictureUnit(uint8_t nalHeader, const uint8_t *body, int len, const RtpHeader &h, bool loss,
                    bool whole, bool last);
    int PictureAggregate(const uint8_t *p, int n, int off, const RtpHeader &h, bool loss);
    void DeliverWaiting();
    bool AcceptPictureSlice(int type, uint32_t ts, bool loss, bool last);
    void NoteOtherUnit(int type, const uint8_t *unit, int len, bool whole);

    // Pxh
    int DealPxh(const RtpHeader &h, bool loss);
    int PxhFinish(uint32_t ts, bool fragmented);

    int m_picFrameNum = 0;
    int m_picIdrPicId = 0;
    int m_picNal = 0;
    int m_picEnd = 0;           // bytes of the waiting picture (per-picture mode)
    bool m_picMarker = false;   // its last packet carried the marker bit
    bool m_skipPicture = false; // later slices of a broken picture are dropped
    bool m_fragDiscard = false; // fragments of a dropped unit are ignored
    // per-slice mode: a finished slice whose access unit goes on
    bool m_held = false;
    bool m_heldHasTime = false;
    uint32_t m_heldSec = 0;
    uint32_t m_heldUsec = 0;
    bool m_multiSlice = false;
    bool m_pxhTrailerSeen = false;
    uint32_t m_pxhFrameNo = 0;
    uint32_t m_pxhKeyFrameNo = 0;
};
