#include "flink_tcp_client.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

flink_tcp_client::flink_tcp_client(int stream_mode) : flink_client(TRANS_TCP, stream_mode)
{
    const int channels = qBound(1, device_login::get().ChnNum, int(FLINK_MAX_CHANNELS));
    m_channels.resize(size_t(channels));
}

flink_tcp_client::~flink_tcp_client()
{
    stop_session_task();
    m_frame_buffer.release();
}

bool flink_tcp_client::recv_stream(uint8_t *data, uint32_t size, uint32_t &used)
{
    used = 0;
    if (size < FLINK_STREAM_HDR_SIZE)
        return false;
    flink_stream_header hdr;
    memcpy(&hdr, data, FLINK_STREAM_HDR_SIZE);
    if (hdr.start_code != FLINK_STREAM_START_CODE) {
        qCritical("stream_header.start_code %#x.", hdr.start_code);
        set_error();
        return false;
    }
    if (hdr.user_token != m_user_token.load()) {
        qCritical("stream_header.user_token %d, m_user_token %d.", int(hdr.user_token),
                  int(m_user_token.load()));
        set_error();
        return false;
    }
    const uint32_t total = FLINK_STREAM_HDR_SIZE + hdr.payload_length;
    if (size < total)
        return false;
    used = total;
    // The payload is handled where it lies; a dropped packet does not stop
    // the receive loop.
    const uint8_t *payload = data + FLINK_STREAM_HDR_SIZE;
    if (!check_stream_packet(&hdr, payload))
        return true;
    if (flink_packet_first(hdr.stream_flags) && !flink_packet_last(hdr.stream_flags)) {
        const uint32_t joined = join_in_place(data, size, hdr);
        if (joined > 0) {
            used = joined;
            return true;
        }
    }
    dispatch_packet(&hdr, payload);
    return true;
}

uint32_t flink_tcp_client::join_in_place(uint8_t *data, uint32_t size,
                                         const flink_stream_header &first)
{
    // A fragmented frame whose packets all lie in the buffer already is
    // joined there: the fragments behind the first move up over the packet
    // headers between them, which copies less than the reassembly buffer
    // would. Only where every later packet passes the checks that the packet
    // path would make, so what is delivered, dropped and logged is the same;
    // anything else (a gap, a foreign packet, a frame not yet complete) goes
    // packet by packet. 0: not joined, nothing changed.
    const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(data + FLINK_STREAM_HDR_SIZE);
    if (frame->frame_len > flink_frame_buffer::kMaxFrameLen)
        return 0;
    const uint64_t need = uint64_t(frame->frame_len) + KUVO_FRAME_HDR_SIZE;
    const uint32_t channel = flink_packet_channel(first.stream_flags);
    const uint32_t stream = flink_packet_stream(first.stream_flags);
    constexpr int kMaxFragments = 1024;
    uint32_t pos = FLINK_STREAM_HDR_SIZE + first.payload_length;
    uint64_t filled = first.payload_length;
    uint16_t sequence = first.sequence;
    flink_stream_header last = first;
    int fragments = 1;
    for (;;) {
        if (filled >= need || fragments >= kMaxFragments || size - pos < FLINK_STREAM_HDR_SIZE)
            return 0;
        flink_stream_header h;
        memcpy(&h, data + pos, FLINK_STREAM_HDR_SIZE);
        if (h.start_code != FLINK_STREAM_START_CODE || h.user_token != m_user_token.load() ||
            h.stream_serial != uint16_t(m_stream_serial) || flink_packet_first(h.stream_flags) ||
            flink_packet_channel(h.stream_flags) != channel ||
            flink_packet_stream(h.stream_flags) != stream ||
            !flink_sequence_follows(sequence, h.sequence) || h.payload_length == 0 ||
            size - pos - FLINK_STREAM_HDR_SIZE < h.payload_length)
            return 0;
        filled += h.payload_length;
        if (filled > need)
            return 0;
        pos += FLINK_STREAM_HDR_SIZE + h.payload_length;
        sequence = h.sequence;
        last = h;
        ++fragments;
        if (flink_packet_last(h.stream_flags))
            break;
    }
    if (filled != need)
        return 0;
    // Every packet passed: move the fragments together behind the first.
    uint8_t *out = data + FLINK_STREAM_HDR_SIZE + first.payload_length;
    uint32_t in = FLINK_STREAM_HDR_SIZE + first.payload_length;
    while (in < pos) {
        uint16_t len;
        memcpy(&len, data + in + offsetof(flink_stream_header, payload_length), sizeof(len));
        memmove(out, data + in + FLINK_STREAM_HDR_SIZE, len);
        out += len;
        in += FLINK_STREAM_HDR_SIZE + len;
    }
    // As a first fragment through the reassembly buffer: a half-built frame
    // is dropped.
    m_frame_buffer.reset();
    const auto *whole = reinterpret_cast<const kuvo_frame_hdr *>(data + FLINK_STREAM_HDR_SIZE);
    if (m_frame_cb)
        m_frame_cb(whole, channel, flink_stream_id(stream), m_user_data);
    m_channels[channel].last_frame[stream] = *whole;
    m_last_header = last;
    return pos;
}

bool flink_tcp_client::check_stream_packet(const flink_stream_header *hdr, const uint8_t *payload)
{
    LUMI_ASSERT(hdr->start_code == FLINK_STREAM_START_CODE);
    if (hdr->stream_serial != uint16_t(m_stream_serial)) {
        qCritical("Invalid stream_serial %d, current stream_serial %d.", int(hdr->stream_serial),
                  int(uint16_t(m_stream_serial)));
        return false;
    }
    const unsigned channel = flink_packet_channel(hdr->stream_flags);
    const unsigned stream = flink_packet_stream(hdr->stream_flags);
    if (channel >= m_channels.size() || stream >= FLINK_STREAM_COUNT)
        return false;
    flink_channel_state &state = m_channels[channel];
    if (!(state.m_stream_mask & (1u << stream))) {
        qCritical("stream_id %d, m_stream_mask %#x.", int(stream), state.m_stream_mask);
        return false;
    }
    const bool first = flink_packet_first(hdr->stream_flags);
    const bool follows = flink_sequence_follows(m_last_header.sequence, hdr->sequence);
    if (!first) {
        if (!follows) {
            qCritical("Last sequence %d, current sequence %d.", int(m_last_header.sequence),
                      int(hdr->sequence));
            return false;
        }
        const unsigned last_stream = flink_packet_stream(m_last_header.stream_flags);
        const unsigned last_channel = flink_packet_channel(m_last_header.stream_flags);
        if (last_stream != stream || last_channel != channel) {
            qCritical("Last stream id %d, current stream id %d.", int(last_stream), int(stream));
            qCritical("Last channel %d, current channel %d.", int(last_channel), int(channel));
            return false;
        }
        return true;
    }
    if (hdr->payload_length < KUVO_FRAME_HDR_SIZE) {
        qCritical("Invalid payload_length %d.", int(hdr->payload_length));
        return false;
    }
    const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(payload);
    if (frame->start_code != KUVO_FRAME_STARTCODE) {
        qCritical("Invalid start_code %#x.", frame->start_code);
        return false;
    }
    const kuvo_frame_hdr &last = state.last_frame[stream];
    if (frame->frame_no == last.frame_no + 1 || stream > FLINK_STREAM_SUB ||
        kuvo_is_key_frame(frame->frame_type))
        return true;
    qWarning("stream[%d], last recv fno[%d] sequence[%d] ftype[%d], current fno[%d] sequence[%d] "
             "ftype[%d] drop.",
             int(stream), int(last.frame_no), int(m_last_header.sequence), int(last.frame_type),
             int(frame->frame_no), int(hdr->sequence), int(frame->frame_type));
    return false;
}

void flink_tcp_client::dispatch_packet(const flink_stream_header *hdr, const uint8_t *payload)
{
    const unsigned channel = flink_packet_channel(hdr->stream_flags);
    const auto stream = flink_stream_id(flink_packet_stream(hdr->stream_flags));
    const bool first = flink_packet_first(hdr->stream_flags);
    const bool last = flink_packet_last(hdr->stream_flags);
    const kuvo_frame_hdr *frame = nullptr;
    if (first && last) {
        // Whatever frame was half built cannot go on: its next fragment
        // would have to follow this packet, which is another frame's.
        m_frame_buffer.reset();
        const auto *whole = reinterpret_cast<const kuvo_frame_hdr *>(payload);
        // The peer's frame_len must describe exactly what arrived.
        if (uint64_t(hdr->payload_length) != uint64_t(KUVO_FRAME_HDR_SIZE) + whole->frame_len) {
            qCritical("frame_len %u does not match payload_length %d, drop.", whole->frame_len,
                      int(hdr->payload_length));
            m_last_header = *hdr;
            return;
        }
        frame = whole;
    } else {
        const uint32_t flags =
            (first ? flink_frame_buffer::FIRST : 0) | (last ? flink_frame_buffer::LAST : 0);
        if (!m_frame_buffer.append(payload, hdr->payload_length, flags)) {
            m_frame_buffer.reset();
            return;
        }
        if (!last) {
            m_last_header = *hdr;
            return;
        }
        frame = m_frame_buffer.data();
    }
    if (m_frame_cb)
        m_frame_cb(frame, channel, stream, m_user_data);
    m_channels[channel].last_frame[stream] = *frame;
    m_frame_buffer.reset();
    m_last_header = *hdr;
}

flink_stream_config_map flink_tcp_client::apply_streams(uint32_t, const flink_stream_map &map,
                                                        bool new_serial)
{
    flink_stream_config_map result;
    if (!m_frame_cb) {
        qCritical("Not set frame cb, why.");
        return result;
    }
    if (new_serial)
        ++m_stream_serial;
    for (const auto &entry : map) {
        if (entry.first >= m_channels.size())
            continue;
        m_channels[entry.first].m_stream_mask = entry.second;
        flink_stream_config config;
        config.stream_mask = entry.second;
        config.stream_serial = m_stream_serial;
        result[entry.first] = config;
    }
    return result;
}

void flink_tcp_client::drop_streams()
{
    // Packets of the stopped set still on the way are not delivered.
    for (flink_channel_state &state : m_channels)
        state.m_stream_mask = 0;
    m_frame_buffer.reset();
}
