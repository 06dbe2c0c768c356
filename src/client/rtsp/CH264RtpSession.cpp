#include "CH264RtpSession.h"

#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

static const uint8_t kStartCode[4] = {0, 0, 0, 1};

CH264RtpSession::CH264RtpSession()
{
    SetClockRate(90000);
    m_frame = static_cast<uint8_t *>(malloc(kInitialCapacity));
    m_capacity = m_frame ? kInitialCapacity : 0;
}

CH264RtpSession::~CH264RtpSession()
{
    JLocker<JMutex> l(m_lock);
    free(m_frame);
    m_frame = nullptr;
    free(m_psAudio);
    m_psAudio = nullptr;
    free(m_sps.data);
    free(m_pps.data);
    free(m_vps.data);
    m_sps = m_pps = m_vps = Stored();
}

void CH264RtpSession::SetSink(void *owner, SessionSink sink, void *user)
{
    m_owner = owner;
    m_sink = sink;
    m_user = user;
}

int CH264RtpSession::SetPayloadType(uint8_t pt)
{
    m_recvPayloadType = pt & 0x7f;
    return SetSendPayloadType(pt);
}

int CH264RtpSession::StoreSet(Stored &s, const uint8_t *data, int len)
{
    JLocker<JMutex> l(m_lock);
    if (!data || len <= 0) {
        free(s.data);
        s = Stored();
        return 0;
    }
    if (s.data && (s.len != len + 4 || memcmp(s.data + 4, data, static_cast<size_t>(len)) != 0)) {
        free(s.data);
        s = Stored();
    }
    if (!s.data) {
        uint8_t *copy = static_cast<uint8_t *>(malloc(static_cast<size_t>(len) + 4));
        if (!copy)
            return -1;
        memcpy(copy, kStartCode, 4);
        memcpy(copy + 4, data, static_cast<size_t>(len));
        s.data = copy;
        s.len = len + 4;
    }
    return 0;
}

int CH264RtpSession::SetSps(const uint8_t *data, int len)
{
    return StoreSet(m_sps, data, len);
}

int CH264RtpSession::SetPps(const uint8_t *data, int len)
{
    return StoreSet(m_pps, data, len);
}

int CH264RtpSession::SetVps(const uint8_t *data, int len)
{
    return StoreSet(m_vps, data, len);
}

void CH264RtpSession::FreeFrameLocked()
{
    free(m_frame);
    m_frame = nullptr;
    m_dataLen = 0;
    m_picEnd = 0;
    m_held = false;
    m_capacity = 0;
    m_fragment = false;
}

void CH264RtpSession::Reset()
{
    m_resetRequest = true;
}

int CH264RtpSession::Room(int add)
{
    JLocker<JMutex> l(m_lock);
    return RoomLocked(add);
}

int CH264RtpSession::RoomLocked(int add)
{
    if (!m_frame) {
        m_frame = static_cast<uint8_t *>(malloc(kInitialCapacity));
        if (!m_frame) {
            rtsp_log("Memory malloc failed\n");
            m_capacity = 0;
            m_resetRequest = true;
            return -1;
        }
        m_capacity = kInitialCapacity;
    }
    int64_t need = static_cast<int64_t>(m_dataLen) + add + kHeaderSpace + 8;
    if (add < 0 || need > kMaxFrame) {
        m_resetRequest = true;
        return -1;
    }
    if (need <= m_capacity)
        return 0;
    int64_t cap = m_capacity + (need - m_capacity + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (cap > kMaxFrame) {
        m_resetRequest = true;
        return -1;
    }
    uint8_t *grown = static_cast<uint8_t *>(realloc(m_frame, static_cast<size_t>(cap)));
    if (!grown) {
        m_resetRequest = true;
        return -1;
    }
    m_frame = grown;
    m_capacity = static_cast<int>(cap);
    return 0;
}

void CH264RtpSession::Append(const uint8_t *data, int len)
{
    if (len <= 0)
        return;
    memcpy(m_frame + kHeaderSpace + m_dataLen, data, static_cast<size_t>(len));
    m_dataLen += len;
}

void CH264RtpSession::AppendStartCode()
{
    Append(kStartCode, 4);
}

bool CH264RtpSession::InsertStored(bool h265)
{
    // Offsets of what was inserted, read once the lock is released (reading an
    // SPS may report a size change to the sink).
    int spsAt = -1, spsLen = 0, ppsAt = -1, ppsLen = 0;
    {
        JLocker<JMutex> l(m_lock);
        Stored *order[3];
        int n = 0;
        if (h265)
            order[n++] = &m_vps;
        order[n++] = &m_sps;
        order[n++] = &m_pps;
        for (int i = 0; i < n; ++i) {
            Stored *s = order[i];
            bool *flag = s == &m_vps ? &m_vpsInFrame : s == &m_sps ? &m_spsInFrame : &m_ppsInFrame;
            if (*flag || !s->data)
                continue;
            if (RoomLocked(s->len) != 0)
                return false;
            int at = m_dataLen;
            Append(s->data, s->len);
            *flag = true;
            if (s == &m_sps) {
                spsAt = at;
                spsLen = s->len;
            } else if (s == &m_pps) {
                ppsAt = at;
                ppsLen = s->len;
            }
        }
    }
    if (spsAt < 0 && ppsAt < 0)
        return true;
    const uint8_t *base = m_frame + kHeaderSpace;
    int skip = h265 ? 6 : 5;
    if (spsAt >= 0 && spsLen > skip) {
        if (h265)
            ParseH265Sps(base + spsAt + skip, spsLen - skip);
        else
            ParseSps(base + spsAt + skip, spsLen - skip, false);
    }
    if (h265 && ppsAt >= 0 && ppsLen > skip)
        ParseH265Pps(base + ppsAt + skip, ppsLen - skip);
    return true;
}

void CH264RtpSession::StoreInBand(int nalType, const uint8_t *nal, int len, bool h265)
{
    // A set sent in the stream replaces the one from the SDP, so a key frame
    // after a change of resolution is not given the old one.
    if (!h265) {
        if (nalType == 7)
            SetSps(nal, len);
        else if (nalType == 8)
            SetPps(nal, len);
    } else if (nalType == 32) {
        SetVps(nal, len);
    } else if (nalType == 33) {
        SetSps(nal, len);
    } else if (nalType == 34) {
        SetPps(nal, len);
    }
}

// A parameter set that came in fragments, once whole.
void CH264RtpSession::StoreFragmentedSet(bool h265)
{
    int t = m_fragType;
    if (h265 ? (t < 32 || t > 34) : (t != 7 && t != 8))
        return;
    if (m_fragStart < 0 || m_fragStart >= m_dataLen)
        return;
    const uint8_t *nal = m_frame + kHeaderSpace + m_fragStart;
    int len = m_dataLen - m_fragStart;
    if (!h265 && t == 7)
        ParseSps(nal + 1, len - 1, false);
    else if (h265 && t == 33 && len > 2)
        ParseH265Sps(nal + 2, len - 2);
    else if (h265 && t == 34 && len > 2)
        ParseH265Pps(nal + 2, len - 2);
    StoreInBand(t, nal, len, h265);
}

void CH264RtpSession::FinishFrame(int frameType, uint32_t rtpTs, bool hasTime, uint32_t sec,
                                  uint32_t usec, int codec, uint32_t frameNo)
{
    m_picEnd = 0;
    m_fragTime = false;
    HandOverFrame(StreamType() == STREAM_H265 ? STREAM_H265 : 0, frameType, rtpTs, hasTime, sec,
                  usec, codec, frameNo, 0);
}

void CH264RtpSession::HandOverFrame(int code, int frameType, uint32_t rtpTs, bool hasTime,
                                    uint32_t sec, uint32_t usec, int codec, uint32_t frameNo,
                                    int byte29)
{
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(m_frame);
    memset(hdr, 0, kHeaderSpace);
    int64_t rate = ClockRate() > 0 ? ClockRate() : 90000;
    if (!hasTime) {
        uint64_t us = static_cast<uint64_t>(rtpTs) * 1000000u / static_cast<uint64_t>(rate);
        sec = static_cast<uint32_t>(rtpTs / static_cast<uint64_t>(rate));
        usec = static_cast<uint32_t>(us - static_cast<uint64_t>(sec) * 1000000u);
    }
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = static_cast<uint32_t>(frameType);
    hdr->frame_no = frameNo;
    hdr->time_sec = sec;
    hdr->time_usec = usec;
    hdr->frame_len = static_cast<uint32_t>(m_dataLen);
    hdr->width = static_cast<uint16_t>(m_width);
    hdr->height = static_cast<uint16_t>(m_height);
    hdr->codec_id = static_cast<uint8_t>(codec);
    hdr->logo_mark[0] = static_cast<uint8_t>(byte29);
    hdr->timestamp =
        static_cast<uint32_t>(static_cast<uint64_t>(rtpTs) * 90000u / static_cast<uint64_t>(rate));
    int flags = OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = m_frame;
    int length = kHeaderSpace + m_dataLen;
    if (flags) {
        JLocker<JMutex> l(m_lock);
        m_frame = nullptr;
        m_capacity = 0;
    }
    m_dataLen = 0;
    if (m_sink)
        m_sink(m_owner, SESSION_EVENT_FRAME, code, flags, frameType, data, length, m_user);
    else if (flags)
        free(data);
}

int CH264RtpSession::CheckPayload(const RtpHeader &h)
{
    if (h.payload_len < 1 || h.payload_len > kMaxFrame) {
        Reset();
        rtsp_log("[%s.%d]packet length err %d nDataLen = %d\n", "CH264RtpSession::DealRecvPacket",
                 __LINE__, h.payload_len, m_dataLen);
        return -1;
    }
    return 0;
}

bool CH264RtpSession::NoteLoss(uint16_t seq, const char *form)
{
    // Sequence number 0 is a number like any other: "no previous packet" is
    // its own flag.
    bool loss = m_lastSeqSet && seq != static_cast<uint16_t>(m_lastSeq + 1);
    if (loss)
        rtsp_log(form, seq, m_lastSeq, RemoteSsrc());
    m_lastSeq = seq;
    m_lastSeqSet = true;
    return loss;
}

int CH264RtpSession::DealRecvPacket(const uint8_t *packet, int length)
{
    if (!packet || length < 2 || (packet[0] >> 6) != 2)
        return 0;
    int stream = StreamType();
    // Program streams, application data and G.711 test their payload type
    // their own way.
    if (stream == 3 || stream == 4 || stream == 9 || stream == 20)
        return DealOther(packet, length);
    int pt = packet[1] & 0x7f;
    if (pt != m_recvPayloadType) {
        {
            JLocker<JMutex> l(m_lock);
            FreeFrameLocked();
        }
        rtsp_log("[%s.%d]invalid Video Payloadtype = %d  [%d]\n", "CH264RtpSession::DealRecvPacket",
                 __LINE__, pt, m_recvPayloadType);
        if (m_sink)
            m_sink(m_owner, SESSION_EVENT_ERROR, SESSION_ERROR_PAYLOAD_TYPE, 0, pt, nullptr, 0,
                   m_user);
        return 0;
    }
    {
        JLocker<JMutex> l(m_lock);
        if (m_resetRequest) {
            FreeFrameLocked();
            m_resetRequest = false;
            // A picture of several slices lost one of them.
            m_skipPicture = m_multiSlice;
        }
    }
    UpdateReceiveStats(packet, length);
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    if (stream == 8)
        return DealRecvKuvoCombPacket(packet, length);
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (CheckPayload(h) != 0)
        return -1;
    if (stream == 2)
        return DealRecvMJPEGPacket(h, NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n"));
    if (stream == STREAM_H265)
        return DealH265(h, NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %x\n"));
    if (m_pxhMode)
        return DealPxh(h, NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n"));
    if (m_multiSlice)
        return DealH264MultiSlice(h, NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d m ssrc = %x\n"));
    return DealH264(h, NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %x\n"));
}
