/*
 * Turns the payloads of received audio packets into frames with a header in front and reports them
 * to the sink. Take() is the way in: G.711 bytes are cut into fixed blocks regardless of packet
 * borders and gathered until a batch is full, while a packet of another type becomes one frame at
 * once. Both ways share the buffer m_batch, which Allocate() provides when there is none and
 * Hand() passes on. The fill state survives between calls, so packets have to come in stream
 * order.
 */
#include "G711Batcher.h"

#include "RtpHeader.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

// A whole packet of another audio type is one frame behind its header, so the
// buffer holds a header and the largest payload as well as a batch.
static constexpr int kBatchBytes = G711Batcher::kHeaderSpace + G711Batcher::kMaxPayload;
static_assert(kBatchBytes >= G711Batcher::kFrame * G711Batcher::kBatchFrames, "batch fits");

G711Batcher::~G711Batcher()
{
    JLocker<JMutex> l(m_lock);
    free(m_batch);
    m_batch = nullptr;
}

// Does nothing while a buffer is there; a new one starts with an empty batch. It is needed again
// each time Hand() has given the buffer away.
bool G711Batcher::Allocate()
{
    JLocker<JMutex> l(m_lock);
    if (!m_batch) {
        m_batch = static_cast<uint8_t *>(malloc(kBatchBytes));
        m_frames = 0;
        m_fill = 0;
    }
    if (!m_batch)
        rtsp_log("Memory malloc failed\n");
    return m_batch != nullptr;
}

void G711Batcher::WriteHeader(uint8_t *at, int streamType, int frameLen, bool replay, uint32_t sec,
                              uint32_t usec, uint32_t ts, int clockRate)
{
    uint64_t rate = clockRate > 0 ? static_cast<uint64_t>(clockRate) : 8000u;
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(at);
    memset(hdr, 0, kHeaderSpace);
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = KUVO_FRAME_AUDIO;
    hdr->frame_no = m_counter++;
    // Without a replay time the clock comes from ts: 12000 at a rate of 8000 gives 1 s and 500000
    // us. The 64-bit product keeps large timestamps from overflowing.
    if (!replay) {
        sec = static_cast<uint32_t>(ts / rate);
        usec = static_cast<uint32_t>(static_cast<uint64_t>(ts) * 1000000u / rate -
                                     static_cast<uint64_t>(sec) * 1000000u);
    }
    hdr->time_sec = sec;
    hdr->time_usec = usec;
    hdr->frame_len = static_cast<uint32_t>(frameLen);
    hdr->audio.audio_format = streamType == 3   ? KUVO_AUDIO_G711A
                              : streamType == 4 ? KUVO_AUDIO_G711U
                                                : 0;
    hdr->audio.sample_rate = 8;
    hdr->audio.bitwidth = 16;
    hdr->audio.channels = 1;
    hdr->codec_id = 0;
    // Rescaled to 8000 Hz: 32000 at a rate of 16000 becomes 16000.
    hdr->timestamp = static_cast<uint32_t>(static_cast<uint64_t>(ts) * 8000u / rate);
}

int G711Batcher::Hand(int streamType, int length, int openFlags, const SinkTarget &sink)
{
    int flags = openFlags & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = m_batch;
    // With the flag set the buffer goes over to the receiver, and the batcher neither reuses nor
    // frees it. Otherwise it is written over by later packets, so the data holds only until then.
    if (flags) {
        JLocker<JMutex> l(m_lock);
        m_batch = nullptr;
    }
    m_frames = 0;
    m_fill = 0;
    sink.Report(SESSION_EVENT_FRAME, streamType, flags, KUVO_FRAME_AUDIO, data, length);
    return 1;
}

int G711Batcher::Take(const RtpHeader &h, int streamType, int clockRate, int openFlags,
                      const SinkTarget &sink)
{
    uint32_t rsec = 0, rusec = 0;
    bool replay = h.ReplayTime(&rsec, &rusec);
    bool g711 = streamType == 3 || streamType == 4;
    if (h.payload_len > kMaxPayload)
        return -1;
    // The cast makes 0 the successor of 65535. A gap is only logged; no silence is put in.
    if (g711 && m_lastSeqSet && h.seq != static_cast<uint16_t>(m_lastSeq + 1))
        rtsp_log("[RTSP]nType = %d audio lost seq no. %d<= %d \n", streamType, h.seq, m_lastSeq);
    m_lastSeq = h.seq;
    m_lastSeqSet = true;
    if (!sink.sink || h.payload_len <= 0)
        return 0;
    if (!Allocate())
        return -1;
    if (!g711) {
        WriteHeader(m_batch, streamType, h.payload_len, replay, rsec, rusec, h.timestamp,
                    clockRate);
        memcpy(m_batch + kHeaderSpace, h.payload, static_cast<size_t>(h.payload_len));
        return Hand(streamType, kHeaderSpace + h.payload_len, openFlags, sink);
    }
    int result = 0;
    const uint8_t *p = h.payload;
    int left = h.payload_len;
    while (left > 0) {
        // One packet can fill a batch and go on; if Hand() gave the buffer away, the rest needs a
        // new one.
        if (!m_batch && !Allocate())
            return -1;
        uint8_t *frame = m_batch + m_frames * kFrame;
        // A header is written when a block begins. Of a 480-byte packet, 320 bytes complete the
        // first frame and 160 wait in the next one.
        if (m_fill == 0) {
            // The running sample count is the time at the session's clock.
            WriteHeader(frame, streamType, kBlock, replay, rsec, rusec, m_samples, clockRate);
            m_samples += kBlock;
        }
        int n = std::min(left, kBlock - m_fill);
        memcpy(frame + kHeaderSpace + m_fill, p, static_cast<size_t>(n));
        m_fill += n;
        p += n;
        left -= n;
        if (m_fill == kBlock) {
            ++m_frames;
            m_fill = 0;
            if (m_frames == kBatchFrames)
                result = Hand(streamType, kFrame * kBatchFrames, openFlags, sink);
        }
    }
    return result;
}
