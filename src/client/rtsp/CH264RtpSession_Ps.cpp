// MPEG program streams over RTP (ISO/IEC 13818-1): packs of PES packets
// whose video becomes one frame per pack and whose G.711 audio is cut into
// 40 ms frames. Every length read is checked against the bytes present.
#include "CH264RtpSession.h"

#include "ps_start_code.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

// Growth step of the audio buffer in bytes, and the size it is first allocated with.
static constexpr int kPsAudioStep = 8192;
// 320 one-byte samples at 8000 Hz last 40 ms.
static constexpr int kPsBlock = 320;

static int be16(const uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// Drops a partly gathered pack. The codec, the G.711 flag, the frame counters and m_psSpsRead
// survive, so after a loss the stream goes on without a new map. With freeBuffers the frame and
// audio memory go too, under m_lock, and DealRecvPSPacket allocates the audio buffer again.
void CH264RtpSession::ResetPs(bool freeBuffers)
{
    if (freeBuffers) {
        JLocker<JMutex> l(m_lock);
        FreeFrameLocked();
        free(m_psAudio);
        m_psAudio = nullptr;
        m_psAudioCap = 0;
    }
    m_dataLen = 0;
    m_psAudioLen = 0;
    // No stream is current, so ParsePsPack expects a start code next.
    m_psStream = -1;
    m_psExpect[0] = m_psExpect[1] = m_psExpect[2] = 0;
    m_psPrivate = 0;
    m_psCarryLen = 0;
    m_psInPack = false;
    m_psKeyPack = false;
    m_psReset = false;
}

int CH264RtpSession::AppendPsVideo(const uint8_t *data, int length)
{
    if (Room(length) != 0)
        return -1;
    Append(data, length);
    return 0;
}

int CH264RtpSession::AppendPsAudio(const uint8_t *data, int length)
{
    // The first kHeaderSpace bytes stay free so that FinishPsPack can write the frame header in
    // place without moving the audio.
    int64_t need = static_cast<int64_t>(kHeaderSpace) + m_psAudioLen + length;
    if (need > kMaxFrame)
        return -1;
    if (need > m_psAudioCap) {
        // Capacity grows by whole steps: from 8192 with 8200 needed, (8 + 8191) / 8192 gives one
        // step and thus 16384 bytes.
        int64_t cap =
            m_psAudioCap + (need - m_psAudioCap + kPsAudioStep - 1) / kPsAudioStep * kPsAudioStep;
        JLocker<JMutex> l(m_lock);
        // A failed realloc leaves the old block valid, so m_psAudio is replaced on success alone.
        uint8_t *grown = static_cast<uint8_t *>(realloc(m_psAudio, static_cast<size_t>(cap)));
        if (!grown)
            return -1;
        m_psAudio = grown;
        m_psAudioCap = static_cast<int>(cap);
    }
    memcpy(m_psAudio + kHeaderSpace + m_psAudioLen, data, static_cast<size_t>(length));
    m_psAudioLen += length;
    return 0;
}

void CH264RtpSession::SkipPsPrivate(int length)
{
    m_psPrivate += length;
}

// Takes the codecs from a program stream map. length includes the 6 bytes of start code and length
// field; with no stream info, the size of the entry list sits at offset 10 and the entries start
// at 12.
int CH264RtpSession::ParsePsMap(const uint8_t *map, int length)
{
    if (length < 12)
        return -1;
    int pos = 10 + be16(map + 8); // behind program_stream_info
    if (pos + 2 > length)
        return -1;
    int end = pos + 2 + be16(map + pos);
    pos += 2;
    if (end > length)
        return -1;
    // An entry is type, id, a two-byte info length and that many info bytes. One that reaches
    // beyond end fails the map; fewer than 4 bytes left over are ignored.
    while (pos + 4 <= end) {
        int type = map[pos], id = map[pos + 1];
        int next = pos + 4 + be16(map + pos + 2);
        if (next > end)
            return -1;
        // A type not listed here leaves m_videoCodec as it was.
        if (id == 0xE0) {
            if (type == 0x1B)
                m_videoCodec = 8;
            else if (type == 0x10)
                m_videoCodec = 2;
            else if (type == 0x80)
                m_videoCodec = 20;
        } else if (id == 0xC0 && type == 0x90) {
            m_psG711 = 1;
        }
        pos = next;
    }
    return 0;
}

// Works as a state machine that survives packet borders: m_psExpect holds the payload bytes still
// due for the current stream, m_psCarry a header cut off at the packet's end. Returns 0 once all
// bytes are used or carried, and -1 on bytes it cannot place, after which the caller has to reset.
int CH264RtpSession::ParsePsPack(const uint8_t *data, int length)
{
    const uint8_t *buf = data;
    int n = length;
    if (m_psCarryLen > 0) {
        // A header split over packets is read whole from the carried bytes
        // and the start of this packet.
        m_psScratch.assign(m_psCarry, m_psCarry + m_psCarryLen);
        m_psScratch.insert(m_psScratch.end(), data, data + length);
        buf = m_psScratch.data();
        n = static_cast<int>(m_psScratch.size());
        // Cleared before parsing, since a header that is still incomplete gets carried again from
        // the joined bytes.
        m_psCarryLen = 0;
    }
    auto carry = [this](const uint8_t *p, int rest) {
        // A partial header larger than m_psCarry cannot wait for the next packet and fails the
        // pack.
        if (rest > static_cast<int>(sizeof m_psCarry))
            return -1;
        memcpy(m_psCarry, p, static_cast<size_t>(rest));
        m_psCarryLen = rest;
        return 0;
    };
    int pos = 0;
    while (pos < n) {
        if (m_psStream >= 0 && m_psExpect[m_psStream] > 0) {
            // With 3000 bytes due and 1400 left in the packet, 1400 are taken now and 1600 stay
            // due for the packets that follow.
            int take = static_cast<int>(std::min<int64_t>(m_psExpect[m_psStream], n - pos));
            if (m_psStream == 0) {
                if (AppendPsVideo(buf + pos, take) != 0)
                    return -1;
            } else if (m_psStream == 1) {
                if (AppendPsAudio(buf + pos, take) != 0)
                    return -1;
            } else {
                SkipPsPrivate(take);
            }
            m_psExpect[m_psStream] -= take;
            pos += take;
            continue;
        }
        const uint8_t *p = buf + pos;
        int rest = n - pos;
        if (rest < 4)
            return carry(p, rest);
        if (p[0] != 0 || p[1] != 0 || p[2] != 1)
            return -1;
        int code = p[3];
        if (code == 0xB9) { // program end
            pos += 4;
        } else if (IsPackHeader(p)) {
            // Length 14 is tested first because p[13], whose low three bits count the stuffing
            // bytes, must be present before it is read. With 0xFA there, the header takes 16
            // bytes.
            if (rest < 14 || rest < 14 + (p[13] & 7))
                return carry(p, rest);
            pos += 14 + (p[13] & 7);
        } else if (code == 0xBB || IsPsmHeader(p)) {
            if (rest < 6 || rest < 6 + be16(p + 4))
                return carry(p, rest);
            int size = 6 + be16(p + 4);
            if (code == 0xBB)
                m_psKeyPack = true;
            else if (ParsePsMap(p, size) != 0)
                return -1;
            pos += size;
        } else if (IsPesHeader(p)) {
            if (rest < 9 || rest < 9 + p[8])
                return carry(p, rest);
            // The PES length counts the 3 bytes behind it and the optional header fields: length
            // 1000 with p[8] = 5 leaves 992 payload bytes. A PES length of 0 always comes out
            // negative and is refused.
            int64_t expect = static_cast<int64_t>(be16(p + 4)) - p[8] - 3;
            if (expect < 0)
                return -1;
            // Index 2 gathers the other PES streams, whose payload is counted and skipped.
            m_psStream = code == 0xE0 ? 0 : code == 0xC0 ? 1 : 2;
            m_psExpect[m_psStream] = expect;
            if (m_psStream == 0)
                m_psVideoSeen = true;
            else if (m_psStream == 1)
                m_psAudioSeen = true;
            pos += 9 + p[8];
        } else {
            return -1;
        }
    }
    return 0;
}

// Writes the header into the first kHeaderSpace bytes of frame, which the caller must have
// reserved. The time fields come from the RTP timestamp, not from a clock: audio timestamp 8320
// gives 1 s and 40000 us.
void CH264RtpSession::FillPsHeader(uint8_t *frame, int frameType, uint32_t frameNo, uint32_t ts,
                                   int len, bool audio)
{
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(frame);
    memset(hdr, 0, kHeaderSpace);
    uint32_t rate = audio ? 8000u : 90000u;
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = static_cast<uint32_t>(frameType);
    hdr->frame_no = frameNo;
    hdr->time_sec = ts / rate;
    // The product needs 64 bits: a remainder of 89999 times 1000000 overflows 32.
    hdr->time_usec = static_cast<uint32_t>(static_cast<uint64_t>(ts % rate) * 1000000u / rate);
    hdr->frame_len = static_cast<uint32_t>(len);
    hdr->timestamp = ts;
    if (audio) {
        hdr->audio.audio_format = static_cast<uint8_t>(m_psG711);
        hdr->audio.sample_rate = 8;
        hdr->audio.bitwidth = 16;
        hdr->audio.channels = 1;
    }
}

// Cuts the gathered audio into blocks with a header and a number of their own. 960 bytes give
// three blocks stamped ts, ts + 320 and ts + 640, as one byte is one sample; the last block may be
// shorter.
void CH264RtpSession::SplitPsAudio(uint32_t ts)
{
    int own = OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    for (int off = 0; off < m_psAudioLen; off += kPsBlock) {
        int n = std::min(kPsBlock, m_psAudioLen - off);
        // With own buffers the sink receives a fresh allocation per block. Otherwise all blocks
        // share m_psAudioFrame, and each overwrites the one before.
        uint8_t *frame =
            own ? static_cast<uint8_t *>(malloc(kHeaderSpace + kPsBlock)) : m_psAudioFrame;
        if (!frame) {
            rtsp_log("Memory malloc failed\n");
            return;
        }
        FillPsHeader(frame, KUVO_FRAME_AUDIO, ++m_psAudioCounter, ts + static_cast<uint32_t>(off),
                     n, true);
        memcpy(frame + kHeaderSpace, m_psAudio + kHeaderSpace + off, static_cast<size_t>(n));
        if (m_sink)
            m_sink(m_owner, SESSION_EVENT_FRAME, 9, own, KUVO_FRAME_AUDIO, frame, kHeaderSpace + n,
                   m_user);
        else if (own)
            free(frame);
    }
}

// Delivers what the pack gathered, video first and then audio. Called when the RTP marker has
// closed the pack.
void CH264RtpSession::FinishPsPack(uint32_t ts)
{
    bool key = m_psKeyPack;
    m_psKeyPack = false;
    if (m_dataLen > 0) {
        // A key pack must carry a readable SPS.
        if (key && ParseSps(m_frame + kHeaderSpace, m_dataLen, true) != 0) {
            // The pack is dropped with its audio; the gathered bytes stay until the next packet
            // triggers the reset.
            m_psReset = true;
            return;
        }
        if (key)
            m_psSpsRead = true;
        // Until a key pack has brought a readable SPS, frames are reported as 1920x1080.
        if (!m_psSpsRead) {
            m_width = 1920;
            m_height = 1080;
        }
        ++m_frameCounter;
        DeliverBuilt(9, key ? KUVO_FRAME_I : KUVO_FRAME_P, ts, false, 0, 0, m_videoCodec, 0);
    }
    if (m_psAudioLen > 0) {
        if (m_psG711 && m_psAudioLen > kPsBlock) {
            SplitPsAudio(ts);
        } else {
            FillPsHeader(m_psAudio, KUVO_FRAME_AUDIO, ++m_psAudioCounter, ts, m_psAudioLen, true);
            int own = OpenFlags() & SESSION_FLAG_OWN_BUFFER;
            uint8_t *data = m_psAudio;
            // The sink gets the buffer itself, so the session lets go of it first and the next
            // packet allocates a new one. Clearing m_psAudio later would leave two owners.
            if (own) {
                JLocker<JMutex> l(m_lock);
                m_psAudio = nullptr;
                m_psAudioCap = 0;
            }
            if (m_sink)
                m_sink(m_owner, SESSION_EVENT_FRAME, 9, own, KUVO_FRAME_AUDIO, data,
                       kHeaderSpace + m_psAudioLen, m_user);
            else if (own)
                free(data);
        }
        m_psAudioLen = 0;
    }
}

// Returns 1 when the marker closed a pack, even if FinishPsPack dropped it, 0 when there is
// nothing to finish yet, and -1 on failure.
int CH264RtpSession::DealRecvPSPacket(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    // Once m_psSsrcSet is true, packets of another source are ignored without touching the current
    // pack.
    if (m_psSsrcSet && h.ssrc != m_psSsrc)
        return 0;
    if (h.payload_type != m_recvPayloadType) {
        ResetPs(true);
        rtsp_log("[%s.%d]invalid Video Payloadtype = %d  [%d]\n",
                 "CH264RtpSession::DealRecvPSPacket", __LINE__, h.payload_type, m_recvPayloadType);
        if (m_sink)
            m_sink(m_owner, SESSION_EVENT_ERROR, SESSION_ERROR_PAYLOAD_TYPE, 0, h.payload_type,
                   nullptr, 0, m_user);
        return 0;
    }
    // Failures merely set m_psReset; the cleanup happens here, before the next packet is used.
    if (m_psReset)
        ResetPs(false);
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    UpdateReceiveStats(packet, length);
    if (Room(0) != 0)
        return -1;
    if (!m_psAudio) {
        JLocker<JMutex> l(m_lock);
        m_psAudio = static_cast<uint8_t *>(malloc(kPsAudioStep));
        if (!m_psAudio) {
            rtsp_log("Memory malloc failed\n");
            return -1;
        }
        m_psAudioCap = kPsAudioStep;
        m_psAudioLen = 0;
    }
    if (h.payload_len < 1 || h.payload_len > kMaxFrame) {
        rtsp_log("[%s.%d]packet length err %d nDataLen = %d\n", "CH264RtpSession::DealRecvPSPacket",
                 __LINE__, h.payload_len, m_dataLen);
        m_psReset = true;
        return -1;
    }
    // A gap breaks the byte counts in m_psExpect, so the pack is given up and m_psInPack goes
    // false until a packet starts a new one.
    bool loss = NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %10d\n");
    if (loss)
        ResetPs(false);
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    // A pack may open with a pack header or directly with an audio PES header. Either discards
    // what was gathered before, including a pack whose marker never came.
    bool starts = (n >= 14 && IsPackHeader(p)) || (n >= 9 && IsAudioPesHeader(p));
    if (starts) {
        ResetPs(false);
        m_psInPack = true;
    } else if (!m_psInPack) {
        return 0;
    }
    if (ParsePsPack(p, n) != 0) {
        m_psReset = true;
        return -1;
    }
    if (!h.marker)
        return 0;
    FinishPsPack(h.timestamp);
    m_psInPack = false;
    return 1;
}
