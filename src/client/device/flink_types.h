#pragma once

// Types that the stream services share with every subsystem that consumes
// frames: stream ids, stream masks, the per-channel stream map and the frame
// callback. Nothing here pulls in the stream client.

#include <client/common/kuvo_frame_hdr.h>

#include <cstdint>
#include <functional>
#include <map>

enum flink_stream_id : uint32_t {
    FLINK_STREAM_MAIN = 0,
    FLINK_STREAM_SUB = 1,
    FLINK_STREAM_AUDIO = 2,
    FLINK_STREAM_SMART = 3,
};

constexpr unsigned FLINK_STREAM_COUNT = 4;

// Stream mask of a channel: bit n requests stream n.
constexpr uint32_t FLINK_MASK_MAIN = 1u << FLINK_STREAM_MAIN;
constexpr uint32_t FLINK_MASK_SUB = 1u << FLINK_STREAM_SUB;
constexpr uint32_t FLINK_MASK_AUDIO = 1u << FLINK_STREAM_AUDIO;
constexpr uint32_t FLINK_MASK_SMART = 1u << FLINK_STREAM_SMART;
// Set by the live view for a channel the user may not play.
constexpr uint32_t FLINK_MASK_NO_PLAY_RIGHT = 0x80000000u;

// Channel (0-based) -> stream mask, in ascending channel order.
using flink_stream_map = std::map<unsigned, unsigned>;

// Called on a scheduler worker with a complete frame (header and frame_len
// payload bytes behind it). The memory belongs to the transport and is valid
// only during the call.
using flink_frame_callback = std::function<void(const kuvo_frame_hdr *frame, unsigned channel,
                                                flink_stream_id stream, void *user_data)>;

// How a replay fares when its connection is lost, for the playback view.
enum flink_replay_state : int {
    FLINK_REPLAY_PLAYING = 0,     // running, or resumed after a reconnect
    FLINK_REPLAY_INTERRUPTED = 1, // connection lost; resumes when the device answers again
    FLINK_REPLAY_FAILED = 2,      // the device refused the resumed replay
};

// Called on a scheduler worker when the replay's state changes.
using flink_replay_callback = std::function<void(flink_replay_state state, void *user_data)>;

// The most channels a recorder has.
constexpr unsigned FLINK_MAX_CHANNELS = 196;
