#pragma once

#include <cstdint>

struct kuvo_frame_hdr;

// One frame of a Control 30 input with the stream type and send flags its
// header chose.
struct KuvoInputFrame
{
    const kuvo_frame_hdr *hdr; // unaligned: read with memcpy
    uint32_t frameType;
    uint32_t frameLen;
    uint32_t timestamp, timeSec, timeUsec;
    const uint8_t *payload;
    int streamType;
    int flags;
};

// What the sender did with a frame.
enum KuvoInputOutcome { KUVO_INPUT_SKIPPED = 0, KUVO_INPUT_SENT = 1, KUVO_INPUT_STOP = 2 };

// Sends one frame; sets *outcome and returns the frame's result.
typedef int (*KuvoInputSend)(void *context, const KuvoInputFrame &frame, int *outcome);

// Walks frames (36-byte header + frame_len bytes) back to back. The first
// must start with 0xAB010000; a frame that does not fit ends the walk. The
// result is that of the last frame sent, -1 when none was.
int kuvo_input_walk(const uint8_t *data, int size, KuvoInputSend send, void *context);
