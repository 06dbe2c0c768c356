#pragma once

#include <cstdint>

// How a media session reports to its client: frames (event_class 0, code =
// stream type, flags bit 0 = the buffer now belongs to the receiver), errors
// (event_class 3) and picture-size notices.
typedef int (*SessionSink)(void *owner, int event_class, int code, int flags, int frame_type,
                           uint8_t *data, int length, void *user);

enum SessionEventClass { SESSION_EVENT_FRAME = 0, SESSION_EVENT_ERROR = 3 };
// The error a payload of the wrong type reports; the client stops on it.
constexpr int SESSION_ERROR_PAYLOAD_TYPE = 18;
// Flags bit 0: a delivered buffer passes to the receiver, which frees it.
constexpr int SESSION_FLAG_OWN_BUFFER = 0x1;
