#pragma once

// Codes shared by the RTSP library and its callers.

// Transports of an open.
enum {
    RTSP_TRANSPORT_UDP = 1, // any value other than 2, 3 and 4
    RTSP_TRANSPORT_MULTICAST = 2,
    RTSP_TRANSPORT_TCP = 3, // 4 acts the same
};

inline bool rtsp_transport_is_tcp(int transport)
{
    return transport == 3 || transport == 4;
}

// Open flags.
enum {
    RTSP_OPEN_OWN_BUFFERS = 0x1,
    RTSP_OPEN_PXH_HEADER = 0x2,
    RTSP_OPEN_REPLAY = 0x4,
    RTSP_OPEN_VIDEO = 0x8,
    RTSP_OPEN_AUDIO = 0x10,
    RTSP_OPEN_APPLICATION = 0x20,
    RTSP_OPEN_BACKCHANNEL = 0x40,
    RTSP_OPEN_MANUAL_START = 0x80,
    RTSP_OPEN_QUEUE = 0x100,
    RTSP_OPEN_NO_REOPEN = 0x200,
};

// Events (the code of an event; its value is a reason or a byte count).
enum {
    RTSP_EVENT_CONNECTED = 0,
    RTSP_EVENT_ENDED = 1,
    RTSP_EVENT_ERROR = 2,
    RTSP_EVENT_REOPEN = 3,
    RTSP_EVENT_QUEUE_DATA = 4,
    RTSP_EVENT_QUEUE_FULL = 5,
};

// Why a client stopped (the value of events 1, 2 and 3).
enum {
    RTSP_REASON_NONE = 0,
    RTSP_REASON_NO_DATA = 1,
    RTSP_REASON_NO_MEMORY = 2,
    RTSP_REASON_TOO_LONG = 3, // pending list full, or a message beyond the limit
    RTSP_REASON_CLOSED = 4,
    RTSP_REASON_SOCKET = 5,
    RTSP_REASON_CSEQ = 6,
    RTSP_REASON_REFUSED = 7,
    RTSP_REASON_SDP_LINES = 8,
    RTSP_REASON_SDP_BODY = 9,
    RTSP_REASON_SDP_APP_PT = 10,
    RTSP_REASON_SDP_META_RATE = 11,
    RTSP_REASON_SESSION = 12,
    RTSP_REASON_TRANSPORT = 13,
    RTSP_REASON_DIGEST_REFUSED = 15,
    RTSP_REASON_MULTICAST = 17,
    RTSP_REASON_PAYLOAD_TYPE = 18,
};

// Stream types of a medium.
enum {
    RTSP_STREAM_H264 = 0,
    RTSP_STREAM_JPEG = 2,
    RTSP_STREAM_PCMA = 3,
    RTSP_STREAM_PCMU = 4,
    RTSP_STREAM_H265 = 7,
    RTSP_STREAM_KUVOCOMB = 8,
    RTSP_STREAM_PS = 9,
    RTSP_STREAM_APPLICATION = 20,
};

// Frames (type 0: code = stream type, value = frame type) and events
// (type 2: code = event code, value) of one client; runs on its thread.
typedef int (*RtspCallback)(int handle, int type, int code, int value, void *data, int len,
                            void *context);
