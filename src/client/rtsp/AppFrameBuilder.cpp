/*
 * Joins the payloads of consecutive RTP packets into one metadata frame and reports it when the
 * marker arrives. Take checks header and sequence, makes space through Room, appends the payload
 * and at the end fills in the header space kept at the front of the buffer. A bad length, a
 * sequence gap or a lack of space sets a reset request, which the next packet of the right type
 * carries out by releasing the buffer.
 */
#include "AppFrameBuilder.h"

#include "RtpHeader.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

AppFrameBuilder::AppFrameBuilder(int step, bool allocateNow) : m_step(step)
{
    if (allocateNow) {
        m_frame = static_cast<uint8_t *>(malloc(static_cast<size_t>(step)));
        m_capacity = m_frame ? step : 0;
    }
}

AppFrameBuilder::~AppFrameBuilder()
{
    JLocker<JMutex> l(m_lock);
    FreeLocked();
}

void AppFrameBuilder::FreeLocked()
{
    free(m_frame);
    m_frame = nullptr;
    m_capacity = 0;
    m_dataLen = 0;
}

int AppFrameBuilder::Room(int add)
{
    JLocker<JMutex> l(m_lock);
    int64_t need = static_cast<int64_t>(kHeaderSpace) + m_dataLen + add;
    if (need > kHeaderSpace + kMaxFrame)
        return -1;
    if (need <= m_capacity)
        return 0;
    // Growth is rounded up to whole steps: with step and capacity both 4096 and a need of 5036,
    // the missing 940 bytes become one step and the capacity 8192.
    int64_t cap = m_capacity + (need - m_capacity + m_step - 1) / m_step * m_step;
    // realloc leaves the old block in place when it fails, so m_frame is replaced only after the
    // check and can still be freed.
    uint8_t *grown = static_cast<uint8_t *>(realloc(m_frame, static_cast<size_t>(cap)));
    if (!grown)
        return -1;
    m_frame = grown;
    m_capacity = static_cast<int>(cap);
    return 0;
}

int AppFrameBuilder::Take(const uint8_t *packet, int length, int payloadType, int clockRate,
                          int openFlags, const SinkTarget &sink)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return 0;
    if (h.payload_type != payloadType) {
        sink.Report(SESSION_EVENT_ERROR, SESSION_ERROR_PAYLOAD_TYPE, 0, h.payload_type, nullptr, 0);
        return 0;
    }
    {
        JLocker<JMutex> l(m_lock);
        if (m_resetRequest) {
            FreeLocked();
            m_resetRequest = false;
        }
    }
    if (packet[1] >= 200 && packet[1] <= 204)
        return 0;
    if (!m_frame) {
        JLocker<JMutex> l(m_lock);
        m_frame = static_cast<uint8_t *>(malloc(static_cast<size_t>(m_step)));
        if (!m_frame) {
            rtsp_log("Memory malloc failed\n");
            return -1;
        }
        m_capacity = m_step;
        m_dataLen = 0;
    }
    if (h.payload_len < 1 || h.payload_len > kMaxFrame) {
        rtsp_log("packet length err %d\n", h.payload_len);
        m_resetRequest = true;
        return -1;
    }
    // The cast lets 65535 be followed by 0. The very first packet has no predecessor and cannot
    // count as a loss.
    bool loss = m_lastSeqSet && h.seq != static_cast<uint16_t>(m_lastSeq + 1);
    uint16_t previous = m_lastSeq;
    m_lastSeq = h.seq;
    m_lastSeqSet = true;
    if (loss) {
        rtsp_log("[RTSP]lost seq no. %d <= %d\n", h.seq, previous);
        m_lastMarker = h.marker;
        m_resetRequest = true;
        return -1;
    }
    if (m_lastMarker)
        m_dataLen = 0;
    m_lastMarker = h.marker;
    if (Room(h.payload_len) != 0) {
        m_resetRequest = true;
        return -1;
    }
    memcpy(m_frame + kHeaderSpace + m_dataLen, h.payload, static_cast<size_t>(h.payload_len));
    m_dataLen += h.payload_len;
    if (!h.marker)
        return 0;

    uint64_t rate = clockRate > 0 ? static_cast<uint64_t>(clockRate) : 90000u;
    kuvo_frame_hdr *hdr = reinterpret_cast<kuvo_frame_hdr *>(m_frame);
    memset(hdr, 0, kHeaderSpace);
    hdr->start_code = KUVO_META_STARTCODE;
    hdr->frame_type = KUVO_FRAME_META;
    hdr->frame_no = ++m_counter;
    hdr->time_sec = static_cast<uint32_t>(h.timestamp / rate);
    // A timestamp of 180045 at 90000 Hz gives 2 seconds and 500 microseconds; the product needs 64
    // bits.
    hdr->time_usec = static_cast<uint32_t>(static_cast<uint64_t>(h.timestamp) * 1000000u / rate -
                                           static_cast<uint64_t>(hdr->time_sec) * 1000000u);
    hdr->frame_len = static_cast<uint32_t>(m_dataLen);
    hdr->timestamp = static_cast<uint32_t>(static_cast<uint64_t>(h.timestamp) * 90000u / rate);
    int flags = openFlags & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = m_frame;
    int total = kHeaderSpace + m_dataLen;
    // With SESSION_FLAG_OWN_BUFFER the buffer leaves the builder, so it is forgotten here and the
    // next packet allocates another. Without the flag the sink sees the builder's own buffer,
    // which later packets overwrite.
    if (flags) {
        JLocker<JMutex> l(m_lock);
        m_frame = nullptr;
        m_capacity = 0;
    }
    m_dataLen = 0;
    // Without a sink nobody takes over a buffer given up above, so it is freed here.
    if (sink.sink)
        sink.Report(SESSION_EVENT_FRAME, 20, flags, KUVO_FRAME_META, data, total);
    else if (flags)
        free(data);
    return 1;
}
