/*
 * Decides packet by packet what is taken, and puts fragmented frames together. pass() and
 * pass_in_place() both run check(), which only reads the gate's state, and then take(), which
 * updates it; before take(), pass_in_place() tries to join a fragmented frame inside the receive
 * buffer. check() compares each packet with the last packet and the last frame headers that
 * earlier calls left behind, so packets must come in order of arrival. A stream delivers nothing
 * until set_stream_mask() has set its bit.
 */
#include "flink_packet_gate.h"

#include <QtGlobal>

#include <cstddef>
#include <cstring>

namespace {

flink_gate_result dropped(flink_drop_reason reason)
{
    flink_gate_result r;
    r.reason = reason;
    return r;
}

flink_gate_result frame_out(const kuvo_frame_hdr *frame, unsigned channel, unsigned stream)
{
    flink_gate_result r;
    r.verdict = flink_gate_verdict::frame;
    r.frame = frame;
    r.channel = channel;
    r.stream = flink_stream_id(stream);
    return r;
}

} // namespace

flink_packet_gate::flink_packet_gate(flink_gate_scope scope, unsigned channels)
    : m_scope(scope), m_channels(scope == flink_gate_scope::one_channel ? 1u : channels)
{}

flink_packet_gate::channel_state &flink_packet_gate::state_of(unsigned channel)
{
    // A one-channel gate keeps its state at index 0 whatever its channel number. A connection gate
    // indexes by channel, so callers have to check the range first.
    return m_channels[m_scope == flink_gate_scope::one_channel ? 0 : channel];
}

void flink_packet_gate::set_stream_mask(unsigned channel, uint32_t mask)
{
    // A connection gate ignores a channel it doesn't keep; a one-channel gate sets its single mask
    // whatever number is given.
    if (m_scope == flink_gate_scope::one_channel || channel < m_channels.size())
        state_of(channel).stream_mask = mask;
}

void flink_packet_gate::stop_streams()
{
    // The last frame headers stay, so once its mask is set again a stream can go on with the next
    // frame number, without a key frame.
    for (channel_state &state : m_channels)
        state.stream_mask = 0;
    m_frame_buffer.reset();
}

void flink_packet_gate::restart(unsigned channel)
{
    m_channel = channel;
    m_last = last_packet();
    m_last.channel = channel;
    m_frame_buffer.reset();
    // With the headers zeroed, frame number 1 equals 0 + 1 and passes the gap check even if it is
    // no key frame. Masks and serial are kept.
    for (channel_state &state : m_channels)
        memset(state.last_frame, 0, sizeof(state.last_frame));
}

// Sets what the next fragment has to follow. Most drops don't come here, so a dropped packet is
// usually not one that a later fragment can continue.
void flink_packet_gate::remember(const flink_stream_header &hdr)
{
    m_last.sequence = hdr.sequence;
    m_last.channel = flink_packet_channel(hdr.stream_flags);
    m_last.stream = flink_packet_stream(hdr.stream_flags);
}

flink_gate_result flink_packet_gate::pass(const flink_stream_header &hdr, const uint8_t *payload)
{
    const flink_drop_reason reason = check(hdr, payload);
    if (reason != flink_drop_reason::none)
        return dropped(reason);
    return take(hdr, payload);
}

flink_gate_result flink_packet_gate::pass_in_place(uint8_t *data, uint32_t size,
                                                   uint32_t user_token, uint32_t &used)
{
    flink_stream_header hdr;
    memcpy(&hdr, data, FLINK_STREAM_HDR_SIZE);
    // Set before the check, so the caller can step over a dropped packet too.
    used = FLINK_STREAM_HDR_SIZE + hdr.payload_length;
    const uint8_t *payload = data + FLINK_STREAM_HDR_SIZE;
    const flink_drop_reason reason = check(hdr, payload);
    if (reason != flink_drop_reason::none)
        return dropped(reason);
    // Only a first fragment with more to come can be joined. If the join returns 0 the buffer is
    // unchanged, and this packet goes the ordinary way.
    if (flink_packet_first(hdr.stream_flags) && !flink_packet_last(hdr.stream_flags)) {
        flink_gate_result joined;
        const uint32_t end = join_in_place(data, size, hdr, user_token, joined);
        if (end > 0) {
            used = end;
            return joined;
        }
    }
    return take(hdr, payload);
}

flink_drop_reason flink_packet_gate::check(const flink_stream_header &hdr, const uint8_t *payload)
{
    const unsigned channel = flink_packet_channel(hdr.stream_flags);
    const unsigned stream = flink_packet_stream(hdr.stream_flags);
    if (m_scope == flink_gate_scope::one_channel && channel != m_channel) {
        qCritical("Invalid channel %d, current chn %d.", int(channel), int(m_channel));
        return flink_drop_reason::channel;
    }
    // The header is compared with the low 16 bits of the counter: at m_serial 65536 a packet has
    // to carry 0.
    if (hdr.stream_serial != uint16_t(m_serial)) {
        qCritical("Invalid stream_serial %d, current stream_serial %d.", int(hdr.stream_serial),
                  int(uint16_t(m_serial)));
        return flink_drop_reason::serial;
    }
    // Has to come before the state lookup and the mask shift below, which use these two numbers
    // unchecked.
    if ((m_scope == flink_gate_scope::connection && channel >= m_channels.size()) ||
        stream >= FLINK_STREAM_COUNT)
        return flink_drop_reason::out_of_range;
    channel_state &state = state_of(channel);
    if (!(state.stream_mask & (1u << stream))) {
        qCritical("stream_id %d, m_stream_mask %#x.", int(stream), state.stream_mask);
        return flink_drop_reason::unrequested;
    }
    if (!flink_packet_first(hdr.stream_flags)) {
        // A lost packet ends the frame: its later fragments fail here as well, because drops in
        // check() leave m_last alone. First fragments skip this test, which is how the gate picks
        // up again after a gap.
        if (!flink_sequence_follows(m_last.sequence, hdr.sequence)) {
            qCritical("Last sequence %d, current sequence %d.", int(m_last.sequence),
                      int(hdr.sequence));
            return flink_drop_reason::sequence;
        }
        if (m_last.stream != stream || m_last.channel != channel) {
            qCritical("Last stream id %d, current stream id %d.", int(m_last.stream), int(stream));
            // A one-channel gate's packets are all of its channel.
            if (m_scope == flink_gate_scope::connection)
                qCritical("Last channel %d, current channel %d.", int(m_last.channel),
                          int(channel));
            return flink_drop_reason::other_stream;
        }
        return flink_drop_reason::none;
    }
    // The whole frame header has to lie in the first fragment, since it is read here and again by
    // take() or join_in_place().
    if (hdr.payload_length < KUVO_FRAME_HDR_SIZE) {
        qCritical("Invalid payload_length %d.", int(hdr.payload_length));
        return flink_drop_reason::short_first;
    }
    kuvo_frame_hdr frame;
    memcpy(&frame, payload, sizeof(frame));
    if (frame.start_code != KUVO_FRAME_STARTCODE) {
        qCritical("Invalid start_code %#x.", frame.start_code);
        return flink_drop_reason::frame_start;
    }
    const kuvo_frame_hdr &last = state.last_frame[stream];
    // After frame 7, frame 8 passes but 9 only as a key frame. A drop leaves the last number at 7,
    // so 10 and 11 are dropped too until a key frame sets a new number. Streams above
    // FLINK_STREAM_SUB are not held to this.
    if (frame.frame_no == last.frame_no + 1 || stream > FLINK_STREAM_SUB ||
        kuvo_is_key_frame(frame.frame_type))
        return flink_drop_reason::none;
    qWarning("stream[%d], last recv fno[%d] sequence[%d] ftype[%d], current fno[%d] sequence[%d] "
             "ftype[%d] drop.",
             int(stream), int(last.frame_no), int(m_last.sequence), int(last.frame_type),
             int(frame.frame_no), int(hdr.sequence), int(frame.frame_type));
    return flink_drop_reason::frame_number;
}

flink_gate_result flink_packet_gate::take(const flink_stream_header &hdr, const uint8_t *payload)
{
    const unsigned channel = flink_packet_channel(hdr.stream_flags);
    const unsigned stream = flink_packet_stream(hdr.stream_flags);
    const bool first = flink_packet_first(hdr.stream_flags);
    const bool last = flink_packet_last(hdr.stream_flags);
    const kuvo_frame_hdr *frame = nullptr;
    if (first && last) {
        // Whatever frame was half built cannot go on: its next fragment
        // would have to follow this packet, which is another frame's.
        m_frame_buffer.reset();
        const auto *whole = reinterpret_cast<const kuvo_frame_hdr *>(payload);
        // The peer's frame_len must describe exactly what arrived.
        if (uint64_t(hdr.payload_length) != uint64_t(KUVO_FRAME_HDR_SIZE) + whole->frame_len) {
            qCritical("frame_len %u does not match payload_length %d, drop.", whole->frame_len,
                      int(hdr.payload_length));
            // The packet counts as the last one seen, but last_frame keeps the earlier number. On
            // a main or sub stream the frames after it therefore fall under the gap rule until a
            // key frame.
            remember(hdr);
            return dropped(flink_drop_reason::frame_length);
        }
        // Points into the caller's payload; nothing is copied, so that memory has to stay
        // unchanged while the frame is in use.
        frame = whole;
    } else {
        const uint32_t flags =
            (first ? flink_frame_buffer::FIRST : 0) | (last ? flink_frame_buffer::LAST : 0);
        if (!m_frame_buffer.append(payload, hdr.payload_length, flags)) {
            // What was built so far is given up, and m_last stays as it was: a refused fragment is
            // not one that others can follow.
            m_frame_buffer.reset();
            return dropped(flink_drop_reason::reassembly);
        }
        if (!last) {
            remember(hdr);
            flink_gate_result r;
            r.verdict = flink_gate_verdict::fragment;
            return r;
        }
        frame = m_frame_buffer.data();
    }
    // Reached only by complete frames, so a frame broken off midway counts as missing when the
    // next one is checked.
    state_of(channel).last_frame[stream] = *frame;
    // Only the fill is reset: the frame stays readable until the next packet.
    m_frame_buffer.reset();
    remember(hdr);
    return frame_out(frame, channel, stream);
}

uint32_t flink_packet_gate::join_in_place(uint8_t *data, uint32_t size,
                                          const flink_stream_header &first, uint32_t user_token,
                                          flink_gate_result &out)
{
    // A fragmented frame whose packets all lie in the buffer already is
    // joined there: the fragments behind the first move up over the packet
    // headers between them, which copies less than the reassembly buffer
    // would. Only where every later packet passes the checks that the packet
    // path would make, so what is delivered, dropped and logged is the same;
    // anything else (a gap, a foreign packet, a frame not yet complete) goes
    // packet by packet. 0: not joined, nothing changed.
    const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(data + FLINK_STREAM_HDR_SIZE);
    // check() has made sure that the first payload holds the frame header, so frame_len can be
    // read here.
    if (frame->frame_len > flink_frame_buffer::kMaxFrameLen)
        return 0;
    const uint64_t need = uint64_t(frame->frame_len) + KUVO_FRAME_HDR_SIZE;
    const unsigned channel = flink_packet_channel(first.stream_flags);
    const unsigned stream = flink_packet_stream(first.stream_flags);
    constexpr int kMaxFragments = 1024;
    uint32_t pos = FLINK_STREAM_HDR_SIZE + first.payload_length;
    uint64_t filled = first.payload_length;
    uint16_t sequence = first.sequence;
    flink_stream_header last = first;
    int fragments = 1;
    for (;;) {
        // Already full without a last packet means the length doesn't fit. The subtraction can't
        // wrap: the first payload has arrived, and each later one is checked to fit before pos
        // moves past it.
        if (filled >= need || fragments >= kMaxFragments || size - pos < FLINK_STREAM_HDR_SIZE)
            return 0;
        flink_stream_header h;
        memcpy(&h, data + pos, FLINK_STREAM_HDR_SIZE);
        // Start code and user token are compared here because the transport has only looked at the
        // first packet so far.
        if (h.start_code != FLINK_STREAM_START_CODE || h.user_token != user_token ||
            h.stream_serial != uint16_t(m_serial) || flink_packet_first(h.stream_flags) ||
            flink_packet_channel(h.stream_flags) != channel ||
            flink_packet_stream(h.stream_flags) != stream ||
            !flink_sequence_follows(sequence, h.sequence) || h.payload_length == 0 ||
            size - pos - FLINK_STREAM_HDR_SIZE < h.payload_length)
            return 0;
        filled += h.payload_length;
        pos += FLINK_STREAM_HDR_SIZE + h.payload_length;
        sequence = h.sequence;
        last = h;
        ++fragments;
        if (flink_packet_last(h.stream_flags))
            break;
    }
    // With a need of 3000, payloads of 1400, 1400 and 200 are joined; 1400, 1400 and 100 are left
    // to the packet path.
    if (filled != need)
        return 0;
    // Every packet passed: move the fragments together behind the first.
    uint8_t *to = data + FLINK_STREAM_HDR_SIZE + first.payload_length;
    uint32_t in = FLINK_STREAM_HDR_SIZE + first.payload_length;
    while (in < pos) {
        uint16_t len;
        // Read before the move, which overwrites this packet's header: for the second packet, `to`
        // and `in` are the same place. The next header survives, as the target ends at least one
        // header size before it.
        memcpy(&len, data + in + offsetof(flink_stream_header, payload_length), sizeof(len));
        // Source and target can overlap: the second fragment moves down by one header size, the
        // third by two.
        memmove(to, data + in + FLINK_STREAM_HDR_SIZE, len);
        to += len;
        in += FLINK_STREAM_HDR_SIZE + len;
    }
    // As a first fragment through the reassembly buffer: a half-built frame
    // is dropped.
    m_frame_buffer.reset();
    const auto *whole = reinterpret_cast<const kuvo_frame_hdr *>(data + FLINK_STREAM_HDR_SIZE);
    // The same updates that take() makes for a complete frame, with the final packet's header as
    // the one to follow.
    state_of(channel).last_frame[stream] = *whole;
    remember(last);
    out = frame_out(whole, channel, stream);
    // Counts the packets as they arrived, headers included, so it is more than the joined frame's
    // own size.
    return pos;
}
