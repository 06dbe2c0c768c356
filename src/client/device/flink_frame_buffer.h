#pragma once

#include <client/common/kuvo_frame_hdr.h>

#include <cstdint>

// Reassembly buffer of one frame from its fragments. It only grows and is
// reused for every later frame.
class flink_frame_buffer
{
public:
    static constexpr uint32_t FIRST = 1;
    static constexpr uint32_t LAST = 2;

    // Frames above this are refused: the size comes from the peer.
    static constexpr uint32_t kMaxFrameLen = 8u << 20;

    flink_frame_buffer() = default;
    ~flink_frame_buffer() { release(); }
    flink_frame_buffer(const flink_frame_buffer &) = delete;
    flink_frame_buffer &operator=(const flink_frame_buffer &) = delete;

    bool append(const uint8_t *data, uint32_t len, uint32_t flags);
    void reset() { m_rcvpos = 0; }
    const kuvo_frame_hdr *data() const
    {
        return reinterpret_cast<const kuvo_frame_hdr *>(m_frame_buf);
    }
    void release();

    uint32_t capacity() const { return m_bufsize; }
    uint32_t fill() const { return m_rcvpos; }

private:
    uint8_t *m_frame_buf = nullptr;
    uint32_t m_bufsize = 0;
    uint32_t m_rcvpos = 0;
};
