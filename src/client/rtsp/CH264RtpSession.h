#pragma once

#include "RTPSession.h"
#include "RtpDepacketiser.h"
#include "RtpHeader.h"
#include "RtpReceiveContext.h"
#include "SessionSink.h"
#include "platform/jthread/jmutex.h"

#include <cstdint>
#include <memory>
#include <vector>

// The video session: hands each packet to the depacketiser of its stream
// type (RtpDepacketiser.h: H.264 in three modes, H.265, JPEG, program stream,
// KuvoComb, application data, G.711), which rebuilds frames behind a 36-byte
// kuvo_frame_hdr for the sink; and sends frames of its stream type.
class CH264RtpSession : public jrtplib::RTPSession
{
public:
    static constexpr int kHeaderSpace = RtpFrameBuffer::kHeaderSpace;
    static constexpr int kInitialCapacity = RtpFrameBuffer::kInitialCapacity;
    static constexpr int kGrowStep = RtpFrameBuffer::kGrowStep;
    static constexpr int kMaxFrame = RtpFrameBuffer::kMaxFrame;

    CH264RtpSession();
    ~CH264RtpSession() override;

    void SetSink(void *owner, SessionSink sink, void *user);
    int SetPayloadType(uint8_t pt);
    int SetSps(const uint8_t *data, int len) { return m_ctx.params.SetSps(data, len); }
    int SetPps(const uint8_t *data, int len) { return m_ctx.params.SetPps(data, len); }
    int SetVps(const uint8_t *data, int len) { return m_ctx.params.SetVps(data, len); }
    void SetPxhMode(bool on) { m_ctx.pxhMode = on; }
    int DealRecvPacket(const uint8_t *packet, int length) override;

    // Parameter sets and slice headers; results land in the fields below.
    int ParseSps(const uint8_t *data, int length, bool search)
    {
        return m_ctx.params.ParseSps(data, length, search);
    }
    int ParseH265Sps(const uint8_t *data, int length)
    {
        return m_ctx.params.ParseH265Sps(data, length);
    }
    int ParseH265Pps(const uint8_t *data, int length)
    {
        return m_ctx.params.ParseH265Pps(data, length);
    }
    int ParseSliceHeader(const uint8_t *data, int length)
    {
        return m_ctx.params.ParseSliceHeader(data, length);
    }
    int ParseH265SliceHeader(const uint8_t *data, int length)
    {
        return m_ctx.params.ParseH265SliceHeader(data, length);
    }
    int GetSliceType() const { return m_ctx.params.sliceType; }

    int Width() const { return m_ctx.params.width; }
    int Height() const { return m_ctx.params.height; }
    int ProfileIdc() const { return m_ctx.params.profileIdc; }
    int LevelIdc() const { return m_ctx.params.levelIdc; }
    int FrameNum() const { return m_ctx.params.frameNum; }
    int IdrPicId() const { return m_ctx.params.idrPicId; }
    int FirstMbInSlice() const { return m_ctx.params.firstMb; }
    int SliceAddressBits() const { return m_ctx.params.sliceAddressBits; }
    bool MultiSliceMode() const;
    bool PxhMode() const { return m_ctx.pxhMode; }
    void SetCurrentNalType(int type) { m_ctx.params.curNal = type; }
    void SetVideoCodec(int code) { m_ctx.params.videoCodec = code; }

    // A given SSRC is also the only one whose program-stream packets are
    // taken; until one is given every sender's are.
    void SetSsrc(uint32_t ssrc)
    {
        jrtplib::RTPSession::SetSsrc(ssrc);
        m_ctx.ssrc = ssrc;
        m_ctx.ssrcSet = true;
    }
    int VideoCodec() const { return m_ctx.params.videoCodec; }
    int PayloadType() const { return m_ctx.payloadType; }

    // ---- the send side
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
    // The depacketiser of the session's stream type, created on its first
    // packet; those of earlier stream types are kept.
    RtpDepacketiser *Depacketiser(const RtpDepacketiserHandler &handler);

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

    // Before the context: its frame buffer and parameter sets lock it.
    jthread::JMutex m_lock;
    RtpReceiveContext m_ctx;
    struct Created
    {
        const RtpDepacketiserHandler *handler;
        std::unique_ptr<RtpDepacketiser> depacketiser;
    };
    std::vector<Created> m_depacketisers;
    // send side
    uint32_t m_sendTs = 0;
    uint64_t m_prevSendMs = 0;
    bool m_prevSendSet = false;
    bool m_sendStarted = false;
};
