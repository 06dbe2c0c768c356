// MPEG program streams over RTP (ISO/IEC 13818-1): packs of PES packets
// whose video becomes one frame per pack and whose G.711 audio is cut into
// 40 ms frames. Every length read is checked against the bytes present.
#include "RTPSession.h"
#include "RtpDepacketiser.h"
#include "RtpHeader.h"
#include "RtpReceiveContext.h"

#include "ps_start_code.h"
#include "rtsp_defs.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using jthread::JLocker;
using jthread::JMutex;

// The audio buffer starts at this size in Deal and grows by multiples of it in AppendAudio.
static constexpr int kPsAudioStep = 8192;
// G.711 has one byte per sample, so 320 bytes at 8000 samples a second last 40 ms.
static constexpr int kPsBlock = 320;

namespace {
// Deal gates each RTP packet, ParsePack sorts its bytes into the video and audio buffers, and
// FinishPack delivers both once the marker bit arrives. The object keeps references into the
// context, which must therefore outlive it.
class PsDepacketiser final : public RtpDepacketiser
{
public:
    explicit PsDepacketiser(RtpReceiveContext &context)
        : m_ctx(context), m_buf(context.frame), m_params(context.params)
    {}
    ~PsDepacketiser() override;

    int Deal(const uint8_t *packet, int length) override;

private:
    static constexpr int kHeaderSpace = RtpFrameBuffer::kHeaderSpace;
    static constexpr int kMaxFrame = RtpFrameBuffer::kMaxFrame;

    int ParsePack(const uint8_t *data, int length);
    int AppendVideo(const uint8_t *data, int length);
    int AppendAudio(const uint8_t *data, int length);
    void SkipPrivate(int length);
    void FillHeader(uint8_t *frame, int frameType, uint32_t frameNo, uint32_t ts, int len,
                    bool audio);
    void SplitAudio(uint32_t ts);
    int ParseMap(const uint8_t *map, int length);
    void FinishPack(uint32_t ts);
    void ResetPs(bool freeBuffers);

    RtpReceiveContext &m_ctx;
    RtpFrameBuffer &m_buf;
    H26xParamSets &m_params;
    uint8_t *m_audio = nullptr; // 36 header bytes, then data
    int m_audioCap = 0;
    int m_audioLen = 0;
    int m_stream = -1; // -1 none, 0 video, 1 audio, 2 private
    // Payload bytes still due for each stream, indexed by m_stream. At most one entry is above
    // zero, because ParsePack reads a new header only when the current payload is used up.
    int64_t m_expect[3] = {0, 0, 0};
    int64_t m_private = 0;
    // Holds the start of a header cut off by the end of a packet. If more than 300 bytes of such a
    // header are already present, ParsePack fails.
    uint8_t m_carry[300];
    int m_carryLen = 0;
    bool m_inPack = false;
    bool m_keyPack = false;
    uint32_t m_g711 = 1;
    bool m_audioSeen = false;
    bool m_videoSeen = false;
    // Failures set this flag, and the next packet that passes the SSRC and payload type checks
    // clears the state before it is parsed.
    bool m_reset = false;
    uint32_t m_audioCounter = 0;
    // Fits a 36-byte header and one 320-byte block. SplitAudio overwrites it for every block, so a
    // receiver that does not own its buffers must copy what it wants to keep.
    uint8_t m_audioFrame[360];
    // No reset clears this, so the fallback picture size is not applied again after one SPS has
    // been read.
    bool m_spsRead = false;
    std::vector<uint8_t> m_scratch;
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new PsDepacketiser(context));
}
} // namespace

static int be16(const uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// Only the audio buffer is freed here; the video buffer belongs to the context.
PsDepacketiser::~PsDepacketiser()
{
    JLocker<JMutex> l(m_buf.lock);
    free(m_audio);
    m_audio = nullptr;
}

// Drops the unfinished pack. The audio frame counter, m_spsRead and the codec from the last stream
// map survive, so a later pack does not need a map of its own.
void PsDepacketiser::ResetPs(bool freeBuffers)
{
    if (freeBuffers) {
        JLocker<JMutex> l(m_buf.lock);
        m_buf.FreeLocked();
        free(m_audio);
        m_audio = nullptr;
        m_audioCap = 0;
    }
    m_buf.len = 0;
    m_audioLen = 0;
    m_stream = -1;
    m_expect[0] = m_expect[1] = m_expect[2] = 0;
    m_private = 0;
    m_carryLen = 0;
    m_inPack = false;
    m_keyPack = false;
    m_reset = false;
}

int PsDepacketiser::AppendVideo(const uint8_t *data, int length)
{
    if (m_buf.Room(length) != 0)
        return -1;
    m_buf.Append(data, length);
    return 0;
}

int PsDepacketiser::AppendAudio(const uint8_t *data, int length)
{
    // The header space counts towards the frame limit, and the 64-bit sum cannot overflow before
    // it is compared.
    int64_t need = static_cast<int64_t>(kHeaderSpace) + m_audioLen + length;
    if (need > kMaxFrame)
        return -1;
    if (need > m_audioCap) {
        // Rounds the shortfall up to whole steps: with 8192 bytes held and 9000 needed, 808
        // missing bytes become one step and the capacity 16384.
        int64_t cap =
            m_audioCap + (need - m_audioCap + kPsAudioStep - 1) / kPsAudioStep * kPsAudioStep;
        JLocker<JMutex> l(m_buf.lock);
        uint8_t *grown = static_cast<uint8_t *>(realloc(m_audio, static_cast<size_t>(cap)));
        // A failed realloc leaves the old block valid, and m_audio still owns it.
        if (!grown)
            return -1;
        m_audio = grown;
        m_audioCap = static_cast<int>(cap);
    }
    // The gap in front of the data lets FinishPack write the frame header in place.
    memcpy(m_audio + kHeaderSpace + m_audioLen, data, static_cast<size_t>(length));
    m_audioLen += length;
    return 0;
}

void PsDepacketiser::SkipPrivate(int length)
{
    m_private += length;
}

// Takes the video codec from the stream map. Entries are a type, an id and a 16-bit descriptor
// length; with no program info the list length is at offset 10 and the first entry at 12.
int PsDepacketiser::ParseMap(const uint8_t *map, int length)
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
    while (pos + 4 <= end) {
        int type = map[pos], id = map[pos + 1];
        int next = pos + 4 + be16(map + pos + 2);
        if (next > end)
            return -1;
        // ParsePack takes video from id 0xE0 alone, so only that entry sets the codec. An unlisted
        // type leaves the earlier codec in place.
        if (id == 0xE0) {
            if (type == 0x1B)
                m_params.videoCodec = 8;
            else if (type == 0x10)
                m_params.videoCodec = 2;
            else if (type == 0x80)
                m_params.videoCodec = 20;
        } else if (id == 0xC0 && type == 0x90) {
            m_g711 = 1;
        }
        pos = next;
    }
    return 0;
}

// Packet borders may fall anywhere in a pack: a cut payload continues through m_expect and a cut
// header through m_carry. A return of -1 makes Deal drop the pack.
int PsDepacketiser::ParsePack(const uint8_t *data, int length)
{
    const uint8_t *buf = data;
    int n = length;
    if (m_carryLen > 0) {
        // A header split over packets is read whole from the carried bytes
        // and the start of this packet.
        m_scratch.assign(m_carry, m_carry + m_carryLen);
        m_scratch.insert(m_scratch.end(), data, data + length);
        buf = m_scratch.data();
        n = static_cast<int>(m_scratch.size());
        // Cleared before parsing, because the same call may carry a new remainder.
        m_carryLen = 0;
    }
    auto carry = [this](const uint8_t *p, int rest) {
        if (rest > static_cast<int>(sizeof m_carry))
            return -1;
        memcpy(m_carry, p, static_cast<size_t>(rest));
        m_carryLen = rest;
        return 0;
    };
    int pos = 0;
    while (pos < n) {
        // Payload is consumed by count before any header test, so start codes inside the video
        // data are not taken for PS headers.
        if (m_stream >= 0 && m_expect[m_stream] > 0) {
            int take = static_cast<int>(std::min<int64_t>(m_expect[m_stream], n - pos));
            if (m_stream == 0) {
                if (AppendVideo(buf + pos, take) != 0)
                    return -1;
            } else if (m_stream == 1) {
                if (AppendAudio(buf + pos, take) != 0)
                    return -1;
            } else {
                SkipPrivate(take);
            }
            m_expect[m_stream] -= take;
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
            // The first test makes p[13] readable for the second. Its low three bits count 0 to 7
            // stuffing bytes, so the header is 14 to 21 bytes long.
            if (rest < 14 || rest < 14 + (p[13] & 7))
                return carry(p, rest);
            pos += 14 + (p[13] & 7);
        } else if (code == 0xBB || IsPsmHeader(p)) {
            if (rest < 6 || rest < 6 + be16(p + 4))
                return carry(p, rest);
            int size = 6 + be16(p + 4);
            if (code == 0xBB)
                m_keyPack = true;
            else if (ParseMap(p, size) != 0)
                return -1;
            pos += size;
        } else if (IsPesHeader(p)) {
            if (rest < 9 || rest < 9 + p[8])
                return carry(p, rest);
            // The PES length also counts two flag bytes, the header length byte and the header
            // data. A length of 1008 with p[8] = 5 leaves 1000 payload bytes. A length of 0 gives
            // a negative result and is refused.
            int64_t expect = static_cast<int64_t>(be16(p + 4)) - p[8] - 3;
            if (expect < 0)
                return -1;
            m_stream = code == 0xE0 ? 0 : code == 0xC0 ? 1 : 2;
            m_expect[m_stream] = expect;
            if (m_stream == 0)
                m_videoSeen = true;
            else if (m_stream == 1)
                m_audioSeen = true;
            pos += 9 + p[8];
        } else {
            return -1;
        }
    }
    return 0;
}

void PsDepacketiser::FillHeader(uint8_t *frame, int frameType, uint32_t frameNo, uint32_t ts,
                                int len, bool audio)
{
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(frame);
    memset(hdr, 0, kHeaderSpace);
    uint32_t rate = audio ? 8000u : 90000u;
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = static_cast<uint32_t>(frameType);
    hdr->frame_no = frameNo;
    hdr->time_sec = ts / rate;
    // The product needs 64 bits: a video ts of 135000 leaves 45000 ticks, times 1000000, which
    // gives 1 s and 500000 us.
    hdr->time_usec = static_cast<uint32_t>(static_cast<uint64_t>(ts % rate) * 1000000u / rate);
    hdr->frame_len = static_cast<uint32_t>(len);
    hdr->timestamp = ts;
    if (audio) {
        hdr->audio.audio_format = static_cast<uint8_t>(m_g711);
        hdr->audio.sample_rate = 8;
        hdr->audio.bitwidth = 16;
        hdr->audio.channels = 1;
    }
}

// Cuts the collected audio into blocks, the last of which may be shorter. 800 bytes become 320,
// 320 and 160, stamped ts, ts + 320 and ts + 640, since one byte is one sample.
void PsDepacketiser::SplitAudio(uint32_t ts)
{
    int own = m_ctx.session.OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    for (int off = 0; off < m_audioLen; off += kPsBlock) {
        int n = std::min(kPsBlock, m_audioLen - off);
        uint8_t *frame =
            own ? static_cast<uint8_t *>(malloc(kHeaderSpace + kPsBlock)) : m_audioFrame;
        if (!frame) {
            rtsp_log("Memory malloc failed\n");
            return;
        }
        FillHeader(frame, KUVO_FRAME_AUDIO, ++m_audioCounter, ts + static_cast<uint32_t>(off), n,
                   true);
        memcpy(frame + kHeaderSpace, m_audio + kHeaderSpace + off, static_cast<size_t>(n));
        m_ctx.Deliver(RTSP_STREAM_PS, own, KUVO_FRAME_AUDIO, frame, kHeaderSpace + n);
    }
}

void PsDepacketiser::FinishPack(uint32_t ts)
{
    bool key = m_keyPack;
    m_keyPack = false;
    if (m_buf.len > 0) {
        // A key pack must carry a readable SPS.
        if (key && m_params.ParseSps(m_buf.Data(), m_buf.len, true) != 0) {
            // Returning here drops the pack's audio as well, as the reset before the next packet
            // clears both lengths.
            m_reset = true;
            return;
        }
        if (key)
            m_spsRead = true;
        if (!m_spsRead) {
            m_params.width = 1920;
            m_params.height = 1080;
        }
        ++m_buf.counter;
        m_ctx.HandOverFrame(RTSP_STREAM_PS, key ? KUVO_FRAME_I : KUVO_FRAME_P, ts, false, 0, 0,
                            m_params.videoCodec, m_buf.counter, 0);
    }
    if (m_audioLen > 0) {
        if (m_g711 && m_audioLen > kPsBlock) {
            SplitAudio(ts);
        } else {
            FillHeader(m_audio, KUVO_FRAME_AUDIO, ++m_audioCounter, ts, m_audioLen, true);
            int own = m_ctx.session.OpenFlags() & SESSION_FLAG_OWN_BUFFER;
            uint8_t *data = m_audio;
            if (own) {
                // The receiver will free this block, so the member lets go of it before delivery
                // and Deal allocates a new one for the next packet.
                JLocker<JMutex> l(m_buf.lock);
                m_audio = nullptr;
                m_audioCap = 0;
            }
            m_ctx.Deliver(RTSP_STREAM_PS, own, KUVO_FRAME_AUDIO, data, kHeaderSpace + m_audioLen);
        }
        m_audioLen = 0;
    }
}

// Returns 1 when a marker ended a pack, 0 when the packet was taken or ignored, and -1 when it was
// refused.
int PsDepacketiser::Deal(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    // Packets of another source are ignored before they can disturb the pack being built.
    if (m_ctx.ssrcSet && h.ssrc != m_ctx.ssrc)
        return 0;
    if (h.payload_type != m_ctx.payloadType) {
        ResetPs(true);
        rtsp_log("[%s.%d]invalid Video Payloadtype = %d  [%d]\n",
                 "CH264RtpSession::DealRecvPSPacket", __LINE__, h.payload_type, m_ctx.payloadType);
        m_ctx.sink.Report(SESSION_EVENT_ERROR, SESSION_ERROR_PAYLOAD_TYPE, 0, h.payload_type,
                          nullptr, 0);
        return 0;
    }
    if (m_reset)
        ResetPs(false);
    // RTCP packet types 200 to 204 occupy the byte that holds the marker and payload type in RTP.
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    m_ctx.session.UpdateReceiveStats(packet, length);
    if (m_buf.Room(0) != 0)
        return -1;
    if (!m_audio) {
        JLocker<JMutex> l(m_buf.lock);
        m_audio = static_cast<uint8_t *>(malloc(kPsAudioStep));
        if (!m_audio) {
            rtsp_log("Memory malloc failed\n");
            return -1;
        }
        m_audioCap = kPsAudioStep;
        m_audioLen = 0;
    }
    if (h.payload_len < 1 || h.payload_len > kMaxFrame) {
        rtsp_log("[%s.%d]packet length err %d nDataLen = %d\n", "CH264RtpSession::DealRecvPSPacket",
                 __LINE__, h.payload_len, m_buf.len);
        m_reset = true;
        return -1;
    }
    // A gap makes the remaining byte counts meaningless, so the pack is dropped and nothing is
    // collected until a packet starts a new one.
    bool loss = m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d ssrc = %10d\n");
    if (loss)
        ResetPs(false);
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    // An audio PES header may open a unit without a pack header. Either start discards whatever an
    // earlier unit left without its marker.
    bool starts = (n >= 14 && IsPackHeader(p)) || (n >= 9 && IsAudioPesHeader(p));
    if (starts) {
        ResetPs(false);
        m_inPack = true;
    } else if (!m_inPack) {
        return 0;
    }
    if (ParsePack(p, n) != 0) {
        m_reset = true;
        return -1;
    }
    if (!h.marker)
        return 0;
    FinishPack(h.timestamp);
    m_inPack = false;
    return 1;
}

const RtpDepacketiserHandler kPsDepacketiserHandler = {"PS", false, create};
