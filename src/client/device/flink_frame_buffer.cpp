/*
 * Rebuilds a frame from fragments that must arrive in order. The FIRST one brings the header,
 * whose frame_len sizes the buffer; later ones are copied in at m_rcvpos, and LAST compares the
 * total with the header. data() holds a whole frame only after an append with LAST returned true.
 */
#include "flink_frame_buffer.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

bool flink_frame_buffer::append(const uint8_t *data, uint32_t len, uint32_t flags)
{
    if (!data || len == 0) {
        qCritical("Invalid param.");
        return false;
    }
    if (flags & FIRST) {
        // Reset before the checks: if this fragment is refused, the rest of its frame fails the
        // header test below instead of joining older bytes.
        m_rcvpos = 0;
        if (len < KUVO_FRAME_HDR_SIZE) {
            qCritical("data len %d.", int(len));
            return false;
        }
        const kuvo_frame_hdr *hdr = reinterpret_cast<const kuvo_frame_hdr *>(data);
        const uint32_t frame_len = hdr->frame_len;
        if (frame_len > kMaxFrameLen) {
            qCritical("Frame size %u above %u, dropped.", frame_len, kMaxFrameLen);
            return false;
        }
        // Cannot wrap, since frame_len is at most kMaxFrameLen.
        const uint32_t need = frame_len + KUVO_FRAME_HDR_SIZE;
        if (m_bufsize < need) {
            void *grown = realloc(m_frame_buf, need);
            if (!grown) {
                qCritical("realloc %u failed.", need);
                // A failed realloc leaves the old block allocated, so it is freed here.
                free(m_frame_buf);
                m_frame_buf = nullptr;
                m_bufsize = 0;
                return false;
            }
            m_frame_buf = static_cast<uint8_t *>(grown);
            m_bufsize = need;
        }
    } else {
        const uint32_t start =
            (m_frame_buf && m_rcvpos >= KUVO_FRAME_HDR_SIZE) ? this->data()->start_code : 0;
        if (!m_frame_buf || m_bufsize == 0 || m_rcvpos < KUVO_FRAME_HDR_SIZE ||
            start != KUVO_FRAME_STARTCODE) {
            qCritical("No frame header m_frame_buf %p, m_bufsize %d start_code %#x.",
                      static_cast<void *>(m_frame_buf), int(m_bufsize), start);
            return false;
        }
    }
    // This bounds the buffer, not the frame: after a larger frame, excess bytes can still fit and
    // only the LAST check catches them.
    if (uint64_t(m_rcvpos) + len > m_bufsize) {
        qCritical("m_rcvpos %u len %d m_bufsize %d.", m_rcvpos, int(len), int(m_bufsize));
        return false;
    }
    memcpy(m_frame_buf + m_rcvpos, data, len);
    m_rcvpos += len;
    if (flags & LAST) {
        if (m_rcvpos != this->data()->frame_len + KUVO_FRAME_HDR_SIZE) {
            qCritical("Frame not complete.");
            return false;
        }
    }
    return true;
}

void flink_frame_buffer::release()
{
    free(m_frame_buf);
    m_frame_buf = nullptr;
    m_bufsize = 0;
    m_rcvpos = 0;
}
