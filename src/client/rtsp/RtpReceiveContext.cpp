/*
 * Watches sequence numbers and payload lengths for the depacketisers and turns a finished frame
 * buffer into a delivered frame. HandOverFrame writes the header into the space in front of the
 * data, settles who owns the buffer, and passes it on through Deliver. It needs an allocated
 * buffer, so room must have been made before.
 */
#include "RtpReceiveContext.h"

#include "RTPSession.h"
#include "RtpHeader.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstdlib>
#include <cstring>

RtpReceiveContext::RtpReceiveContext(jrtplib::RTPSession &owner, jthread::JMutex &lock)
    : session(owner), frame(lock), params(lock, sink)
{}

// The cast makes the count wrap, so 0 after 65535 is no loss. A repeated or late packet does count
// as one, and the first packet never does.
bool RtpReceiveContext::NoteLoss(uint16_t seq, const char *form)
{
    // "No previous packet" is its own flag.
    bool loss = m_lastSeqSet && seq != static_cast<uint16_t>(m_lastSeq + 1);
    if (loss)
        rtsp_log(form, seq, m_lastSeq, session.RemoteSsrc());
    m_lastSeq = seq;
    m_lastSeqSet = true;
    return loss;
}

int RtpReceiveContext::CheckPayload(const RtpHeader &h)
{
    if (h.payload_len < 1 || h.payload_len > RtpFrameBuffer::kMaxFrame) {
        RequestReset();
        rtsp_log("[%s.%d]packet length err %d nDataLen = %d\n", "CH264RtpSession::DealRecvPacket",
                 __LINE__, h.payload_len, frame.len);
        return -1;
    }
    return 0;
}

void RtpReceiveContext::HandOverFrame(int code, int frameType, uint32_t rtpTs, bool hasTime,
                                      uint32_t sec, uint32_t usec, int codec, uint32_t frameNo,
                                      int byte29)
{
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(frame.frame);
    memset(hdr, 0, RtpFrameBuffer::kHeaderSpace);
    int64_t rate = session.ClockRate() > 0 ? session.ClockRate() : 90000;
    if (!hasTime) {
        // Without a given time, the RTP timestamp itself is split into seconds: 135000 at rate
        // 90000 is 1500000 microseconds, so sec is 1 and usec 500000.
        uint64_t us = static_cast<uint64_t>(rtpTs) * 1000000u / static_cast<uint64_t>(rate);
        sec = static_cast<uint32_t>(rtpTs / static_cast<uint64_t>(rate));
        usec = static_cast<uint32_t>(us - static_cast<uint64_t>(sec) * 1000000u);
    }
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = static_cast<uint32_t>(frameType);
    hdr->frame_no = frameNo;
    hdr->time_sec = sec;
    hdr->time_usec = usec;
    hdr->frame_len = static_cast<uint32_t>(frame.len);
    hdr->width = static_cast<uint16_t>(params.width);
    hdr->height = static_cast<uint16_t>(params.height);
    hdr->codec_id = static_cast<uint8_t>(codec);
    hdr->logo_mark[0] = static_cast<uint8_t>(byte29);
    hdr->timestamp =
        static_cast<uint32_t>(static_cast<uint64_t>(rtpTs) * 90000u / static_cast<uint64_t>(rate));
    int flags = session.OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = frame.frame;
    int length = RtpFrameBuffer::kHeaderSpace + frame.len;
    // With the flag set, the buffer leaves the session and the receiver frees it. Otherwise data
    // still points at the session's buffer, which the next frame overwrites. The pointer and
    // length are taken beforehand because Release and the reset clear their sources.
    if (flags)
        frame.Release();
    frame.len = 0;
    Deliver(code, flags, frameType, data, length);
}

void RtpReceiveContext::Deliver(int code, int flags, int frameType, uint8_t *data, int length)
{
    if (sink.sink)
        sink.Report(SESSION_EVENT_FRAME, code, flags, frameType, data, length);
    else if (flags & SESSION_FLAG_OWN_BUFFER)
        free(data);
}
