#pragma once

// Codes shared by the RTSP library and its callers.

// Transports, open flags, events, Control codes and callback types are the
// exported interface's.
#include "Kuvo_RTSPClient.h"

inline bool rtsp_transport_is_tcp(int transport)
{
    return transport == 3 || transport == 4;
}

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
