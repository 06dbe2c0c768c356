#pragma once

#include "flink_frame_buffer.h"
#include "flink_stream_header.h"
#include "flink_types.h"

#include <cstdint>
#include <vector>

// What became of one stream packet.
enum class flink_gate_verdict {
    fragment, // taken: part of a frame that is still being built
    frame,    // taken: a whole frame is out
    dropped,  // not taken, for the reason given
};

// Why a packet was not taken.
enum class flink_drop_reason {
    none,
    channel,      // not the channel a one-channel gate serves
    serial,       // of another stream set than the current one
    out_of_range, // a channel or stream beyond what the gate keeps
    unrequested,  // a stream its channel did not ask for
    sequence,     // a fragment that does not follow the last packet taken
    other_stream, // a fragment of another channel or stream than the frame it would join
    short_first,  // a first fragment too short for the frame header
    frame_start,  // a first fragment without the frame start code
    frame_number, // a video frame after a gap, before the next key frame
    frame_length, // a single-packet frame whose frame_len disagrees with the packet
    reassembly,   // the frame buffer refused the fragment
};

struct flink_gate_result
{
    flink_gate_verdict verdict = flink_gate_verdict::dropped;
    flink_drop_reason reason = flink_drop_reason::none;
    // A frame's header with frame_len bytes behind it, valid until the next
    // packet goes through the gate.
    const kuvo_frame_hdr *frame = nullptr;
    unsigned channel = 0;
    flink_stream_id stream = FLINK_STREAM_MAIN;
};

// Which packets a gate sees.
enum class flink_gate_scope {
    connection,  // every channel of one message connection
    one_channel, // one channel's packets only, from a socket of its own
};

// The rules every stream packet passes, whatever carried it, and the
// reassembly of fragmented frames: a header and its payload in; taken,
// dropped with its reason, or a whole frame out. Start code, user token and
// the packet's length are the transport's to check before. Not thread-safe:
// one receiving thread, or the caller's lock.
class flink_packet_gate
{
public:
    // A connection gate keeps `channels` channels; a one-channel gate
    // keeps one, the channel given to restart().
    flink_packet_gate(flink_gate_scope scope, unsigned channels);
    flink_packet_gate(const flink_packet_gate &) = delete;
    flink_packet_gate &operator=(const flink_packet_gate &) = delete;

    unsigned channel_count() const { return unsigned(m_channels.size()); }
    uint32_t serial() const { return m_serial; }
    void next_serial() { ++m_serial; }
    void set_stream_mask(unsigned channel, uint32_t mask);
    // Every mask cleared, a half-built frame dropped.
    void stop_streams();
    // As new: the next fragment must follow a first one of `channel`, and
    // every stream's next video frame a key frame or frame 1.
    void restart(unsigned channel);

    flink_gate_result pass(const flink_stream_header &hdr, const uint8_t *payload);

    // The packet at the start of a receive buffer of `size` bytes, whose
    // payload has arrived. A fragmented frame whose packets all lie there
    // already is joined where it lies; `used` then covers all of them
    // (else the one packet). Every packet joined must carry `user_token`.
    flink_gate_result pass_in_place(uint8_t *data, uint32_t size, uint32_t user_token,
                                    uint32_t &used);

private:
    struct channel_state
    {
        uint32_t stream_mask = 0;
        kuvo_frame_hdr last_frame[FLINK_STREAM_COUNT] = {};
    };
    // The last packet taken.
    struct last_packet
    {
        uint16_t sequence = 0;
        unsigned channel = 0;
        unsigned stream = 0;
    };

    channel_state &state_of(unsigned channel);
    flink_drop_reason check(const flink_stream_header &hdr, const uint8_t *payload);
    flink_gate_result take(const flink_stream_header &hdr, const uint8_t *payload);
    uint32_t join_in_place(uint8_t *data, uint32_t size, const flink_stream_header &first,
                           uint32_t user_token, flink_gate_result &out);
    void remember(const flink_stream_header &hdr);

    const flink_gate_scope m_scope;
    unsigned m_channel = 0; // of a one-channel gate
    uint32_t m_serial = 0;
    last_packet m_last;
    std::vector<channel_state> m_channels;
    flink_frame_buffer m_frame_buffer;
};
