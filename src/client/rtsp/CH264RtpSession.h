#pragma once

#include "AppFrameBuilder.h"
#include "BitReader.h"
#include "G711Batcher.h"
#include "RTPSession.h"
#include "RtpHeader.h"
#include "SessionSink.h"
#include "platform/jthread/jmutex.h"

#include <cstdint>
#include <vector>

// The video session: rebuilds H.264 (RFC 6184: single NAL unit, STAP-A,
// FU-A) and H.265 (RFC 7798: single NAL unit, AP, FU) frames as Annex B
// behind a 36-byte kuvo_frame_hdr and hands them to its sink. H.264 runs per
// slice, per picture once pictures of several slices are seen, or as the Pxh
// variant whose frames end in a PxhTrailer.
class CH264RtpSession : public jrtplib::RTPSession
{
public:
    enum VideoStream { STREAM_H264 = 0, STREAM_H265 = 7 };
    static constexpr int kHeaderSpace = 36;
    static constexpr int kInitialCapacity = 8192;
    static constexpr int kGrowStep = 8192;
    static constexpr int kMaxFrame = 0x200000;

    CH264RtpSession();
    ~CH264RtpSession() override;

    void SetSink(void *owner, SessionSink sink, void *user);
    int SetPayloadType(uint8_t pt);
    int SetSps(const uint8_t *data, int len);
    int SetPps(const uint8_t *data, int len);
    int SetVps(const uint8_t *data, int len);
    void SetPxhMode(bool on) { m_pxhMode = on; }
    int DealRecvPacket(const uint8_t *packet, int length) override;

    // Parameter sets and slice headers; results land in the fields below.
    int ParseSps(const uint8_t *data, int length, bool search);
    int ParseH265Sps(const uint8_t *data, int length);
    int ParseH265Pps(const uint8_t *data, int length);
    int ParseSliceHeader(const uint8_t *data, int length);
    int ParseH265SliceHeader(const uint8_t *data, int length);
    int GetSliceType() const { return m_sliceType; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ProfileIdc() const { return m_profileIdc; }
    int LevelIdc() const { return m_levelIdc; }
    int FrameNum() const { return m_frameNum; }
    int IdrPicId() const { return m_idrPicId; }
    int FirstMbInSlice() const { return m_firstMb; }
    int SliceAddressBits() const { return m_sliceAddressBits; }
    bool MultiSliceMode() const { return m_multiSlice; }
    bool PxhMode() const { return m_pxhMode; }
    void SetCurrentNalType(int type) { m_curNal = type; }
    void SetVideoCodec(int code) { m_videoCodec = code; }

    // ---- other payload formats and the send side
    // A given SSRC is also the only one whose program-stream packets are
    // taken; until one is given every sender's are.
    void SetSsrc(uint32_t ssrc)
    {
        jrtplib::RTPSession::SetSsrc(ssrc);
        m_psSsrc = ssrc;
        m_psSsrcSet = true;
    }
    int VideoCodec() const { return m_videoCodec; }
    int PayloadType() const { return m_recvPayloadType; }
    // Flags of SendFrame.
    enum { SEND_USE_TIMESTAMP = 0x1, SEND_RAW_FIRST = static_cast<int>(0x80000000u) };
    int SendFrame(int frameType, const uint8_t *payload, int length, uint32_t timestamp,
                  uint32_t timeSec, uint32_t timeUsec, int flags);
    int SendH264Frame(const uint8_t *payload, int length, uint32_t timestamp, uint32_t timeSec,
                      uint32_t timeUsec, int flags);
    int SendH265Frame(const uint8_t *payload, int length, uint32_t timestamp, uint32_t timeSec,
                      uint32_t timeUsec, int flags);
    int SendJpegFrame(const uint8_t *payload, int length, uint32_t timestamp, uint32_t timeSec,
                      uint32_t timeUsec, int flags);
    int SendAudioFrame(const uint8_t *payload, int length, uint32_t timestamp, uint32_t timeSec,
                       uint32_t timeUsec, int flags);
    int SendAppFrame(const uint8_t *payload, int length, uint32_t timestamp, uint32_t timeSec,
                     uint32_t timeUsec, int flags);
    int SendH264Nal(const uint8_t *nal, int length, uint32_t timestamp);
    int SendH265Nal(const uint8_t *nal, int length, uint32_t timestamp);
    uint32_t SendTimestamp() const { return m_sendTs; }

private:
    struct Stored
    {
        uint8_t *data = nullptr; // 00 00 00 01 + NAL unit
        int len = 0;
    };

    // Parameter-set reading: skipped syntax and the picture size found.
    void SkipScalingList(BitReader &br, int count);
    void SkipProfileTierLevel(BitReader &br, bool profilePresent, int maxSubLayersMinus1);
    void NoteSize(int width, int height, int code);

    // frame buffer
    int StoreSet(Stored &s, const uint8_t *data, int len);
    void FreeFrameLocked();
    void Reset();
    int Room(int add);
    int RoomLocked(int add);
    void Append(const uint8_t *data, int len);
    void AppendStartCode();
    bool InsertStored(bool h265);
    void FinishFrame(int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec, uint32_t usec,
                     int codec, uint32_t frameNo);
    // Fills the 36-byte header in front of the frame data and gives the frame to
    // the sink (or frees an own buffer nobody takes).
    void HandOverFrame(int code, int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec,
                       uint32_t usec, int codec, uint32_t frameNo, int byte29);
    void StoreInBand(int nalType, const uint8_t *nal, int len, bool h265);
    void StoreFragmentedSet(bool h265);
    void ClearInFrame() { m_spsInFrame = m_ppsInFrame = m_vpsInFrame = false; }

    // depacketisers
    int CheckPayload(const RtpHeader &h);
    bool NoteLoss(uint16_t seq, const char *form);
    int DealH264(const RtpHeader &h, bool loss);
    int DealH264MultiSlice(const RtpHeader &h, bool loss);
    static constexpr int kSliceSkipped = 2;
    int H264MultiSliceUnit(uint8_t nalHeader, const uint8_t *body, int len, const RtpHeader &h,
                           bool loss, bool whole, bool last);
    int MultiSliceStap(const uint8_t *p, int n, int off, const RtpHeader &h, bool loss);
    void DeliverWaiting();
    void DeliverHeld();
    void DropPicture();
    void SkipBrokenPicture();
    void CarryHeldIntoPictures();
    bool SamePictureSlice(int type) const;
    bool PeekSlice(const uint8_t *p, int n, int *type);
    int DealPxh(const RtpHeader &h, bool loss);
    int PxhFinish(uint32_t ts, bool fragmented);
    int DealH265(const RtpHeader &h, bool loss);
    int H265Unit(const uint8_t *unit, int len, const RtpHeader &h, bool loss, bool *delivered);
    void ScanH264Nal(int type, const uint8_t *data, int len, bool whole);
    void ScanH265Nal(int type, const uint8_t *data, int len, bool whole);
    bool AcceptMultiSlice(int type, uint32_t ts, bool loss, bool last);
    void MultiSliceOther(int type, const uint8_t *unit, int len, bool whole);
    int H264FrameType() const;
    int H265FrameType() const;
    // Hands the slice on as a frame, or holds it back (false) when its
    // access unit goes on after it.
    bool FinishH264(const RtpHeader &h, int type, bool hasTime, uint32_t sec, uint32_t usec,
                    bool last);
    void FinishH265(const RtpHeader &h, bool hasTime, uint32_t sec, uint32_t usec);

    // other payload formats
    int DealOther(const uint8_t *packet, int length);
    int DealRecvMJPEGPacket(const RtpHeader &h, bool loss);
    int JpegStart(const uint8_t *p, int n, int *pos, int type, int q, int w, int hgt, int dri);
    int DealRecvPSPacket(const uint8_t *packet, int length);
    int ParsePsPack(const uint8_t *data, int length);
    int AppendPsVideo(const uint8_t *data, int length);
    int AppendPsAudio(const uint8_t *data, int length);
    void SkipPsPrivate(int length);
    void FillPsHeader(uint8_t *frame, int frameType, uint32_t frameNo, uint32_t ts, int len,
                      bool audio);
    void SplitPsAudio(uint32_t ts);
    int ParsePsMap(const uint8_t *map, int length);
    void FinishPsPack(uint32_t ts);
    void ResetPs(bool freeBuffers);
    int DealRecvKuvoCombPacket(const uint8_t *packet, int length);
    int DealRecvMetadata(const uint8_t *packet, int length);
    int DealRecvAudio(const uint8_t *packet, int length);
    void DeliverBuilt(int code, int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec,
                      uint32_t usec, int codec, int byte29);

    // send side
    bool CallerTcp() const;
    int SendPiece(const uint8_t *payload, int length, const uint8_t *prefix, int prefixLength,
                  bool marker, uint32_t timestamp, bool queue);
    void AdvanceSendTime(uint32_t timestamp, uint32_t timeSec, uint32_t timeUsec, int flags,
                         bool video);
    int SendAnnexB(const uint8_t *payload, int length, uint32_t timestamp, bool h265);
    // Sends data as fragmentation units behind the header (FU indicator and
    // header, or the H.265 payload header and FU header), whose last byte
    // gets the NAL type and the start and end bits.
    int SendFragments(const uint8_t *data, int left, uint8_t *header, int headerLength, int type,
                      uint32_t timestamp);

    // sink
    void *m_owner = nullptr;
    SessionSink m_sink = nullptr;
    void *m_user = nullptr;

    int m_recvPayloadType = -1;
    uint8_t *m_frame = nullptr;
    int m_dataLen = 0;
    int m_headerSpace = kHeaderSpace;
    int m_capacity = 0;
    bool m_fragment = false;
    bool m_resetRequest = false;
    uint16_t m_lastSeq = 0;
    bool m_lastSeqSet = false;
    int m_curNal = 0;
    int m_prevNal = 0;
    int m_sliceType = 0;
    int m_picSliceType = 0;
    uint64_t m_picTs = 0;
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
    int m_fragType = 0;  // NAL type of the fragmented unit in progress
    int m_fragStart = 0; // where its NAL header lies in the frame data
    int m_idrPicId = 0;
    int m_frameNum = 0;
    int m_firstMb = 0;
    int m_prevFirstMb = 0;
    bool m_spsInFrame = false;
    bool m_ppsInFrame = false;
    bool m_vpsInFrame = false;
    uint32_t m_frameCounter = 0;
    Stored m_sps, m_pps, m_vps;
    bool m_multiSlice = false;
    bool m_pxhMode = false;
    bool m_pxhTrailerSeen = false;
    uint32_t m_pxhFrameNo = 0;
    uint32_t m_pxhKeyFrameNo = 0;
    bool m_pxhStarted = false;
    int m_videoCodec = 8;
    // replay time of the first fragment of the frame being built
    bool m_fragTime = false;
    uint32_t m_fragSec = 0;
    uint32_t m_fragUsec = 0;

    // parameter-set values
    int m_width = 0;
    int m_height = 0;
    int m_profileIdc = 0;
    int m_levelIdc = 0;
    int m_log2MaxFrameNum = 0;
    int m_frameMbsOnly = 0;
    int m_separateColourPlane = 0;
    int m_sliceAddressBits = 0;
    int m_dependentSliceSegments = 0;
    int m_numExtraSliceHeaderBits = 0;

    // JPEG
    bool m_jpegInProgress = false;
    int m_jpegScanStart = 0; // frame bytes before the scan data
    int m_jpegType = 0;
    int m_jpegWidth = 0, m_jpegHeight = 0;
    // program stream
    uint8_t *m_psAudio = nullptr; // 36 header bytes, then data
    int m_psAudioCap = 0;
    int m_psAudioLen = 0;
    int m_psStream = -1; // -1 none, 0 video, 1 audio, 2 private
    int64_t m_psExpect[3] = {0, 0, 0};
    int64_t m_psPrivate = 0;
    uint8_t m_psCarry[300];
    int m_psCarryLen = 0;
    bool m_psInPack = false;
    bool m_psKeyPack = false;
    uint32_t m_psG711 = 1;
    bool m_psAudioSeen = false;
    bool m_psVideoSeen = false;
    bool m_psReset = false;
    uint32_t m_psAudioCounter = 0;
    uint8_t m_psAudioFrame[360];
    bool m_psSsrcSet = false;
    uint32_t m_psSsrc = 0;
    bool m_psSpsRead = false;
    std::vector<uint8_t> m_psScratch;
    // KuvoComb
    bool m_combInProgress = false;
    // application data and G.711 on a video session
    AppFrameBuilder m_meta{4096, false};
    G711Batcher m_audio;
    // send side
    uint32_t m_sendTs = 0;
    uint64_t m_prevSendMs = 0;
    bool m_prevSendSet = false;
    bool m_sendStarted = false;

    jthread::JMutex m_lock;
};
