#ifndef KUVO_RTSPCLIENT_H
#define KUVO_RTSPCLIENT_H

/*
 * The RTSP/RTP client library's exported functions. Plain C: callers outside
 * the program (and the program's own talk and recording export) open, steer
 * and close RTSP and rtp:// sessions by integer handle.
 *
 * Threads: every function may be called from any thread. Frame callbacks and
 * events 0, 1, 2, 4 and 5 run on the client's own thread; event 3 (and event
 * 2 for a keep-alive that cannot be sent) runs on the library's watchdog
 * thread. A callback must not close its own handle: Kuvo_RTSPClient_Close
 * returns -1 when called from that client's thread.
 *
 * Buffers: a frame buffer belongs to the library during the callback, except
 * with RTSP_OPEN_OWN_BUFFERS (info bit 0 of RtspDataCallback), where the
 * receiver frees it with Kuvo_RTSPClient_Free.
 */

#ifdef __cplusplus
extern "C" {
#endif

#define KUVO_RTSP_API __attribute__((visibility("default")))

/* Transports of an open. Any value other than 2, 3 and 4 means UDP. */
enum {
    RTSP_TRANSPORT_UDP = 1,
    RTSP_TRANSPORT_MULTICAST = 2,
    RTSP_TRANSPORT_TCP = 3 /* 4 acts the same */
};

/* Open flags of Kuvo_RTSPClient_Open_V2. */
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
    RTSP_OPEN_NO_REOPEN = 0x200
};

/* Event codes (RtspEvent.code, or the code of RtspCallback type 2). */
enum {
    RTSP_EVENT_CONNECTED = 0,
    RTSP_EVENT_ENDED = 1,
    RTSP_EVENT_ERROR = 2,
    RTSP_EVENT_REOPEN = 3,
    RTSP_EVENT_QUEUE_DATA = 4,
    RTSP_EVENT_QUEUE_FULL = 5
};

/* Control codes of Kuvo_RTSPClient_Control. */
enum {
    RTSP_CTRL_START = 1,
    RTSP_CTRL_PAUSE = 2,
    RTSP_CTRL_SCALE = 3,
    RTSP_CTRL_SEEK = 4,
    RTSP_CTRL_RATE_CONTROL = 5,
    RTSP_CTRL_INTRA_ONLY = 6,
    RTSP_CTRL_NOOP = 7,
    RTSP_CTRL_QUEUE_LIMIT = 8,
    RTSP_CTRL_TALK_AUDIO = 20,
    RTSP_CTRL_ADD_CHANNELS = 21,
    RTSP_CTRL_DEL_CHANNELS = 22,
    RTSP_CTRL_GET_PORT = 23,
    RTSP_CTRL_SET_STREAM = 24,
    RTSP_CTRL_INPUT_DATA = 30,
    RTSP_CTRL_PUMP = 31
};

/* The event record of RtspCallbackEx and RtspDataCallback kind 0. */
typedef struct RtspEvent
{
    int code;
    int value;          /* reason code or byte count */
    unsigned char veto; /* set to 1 to refuse the stop (code 2) or the re-open (code 3) */
    unsigned char reserved[23];
} RtspEvent;

/* Kuvo_RTSPClient_Open: type 0 a frame (code = stream type, value = frame
 * type), type 2 an event (code, value; no data). */
typedef int (*RtspCallback)(int handle, int type, int code, int value, void *data, int len,
                            void *context);
/* Kuvo_RTSPClient_Open_Ex and _Open_Ex2: kind 0 an RtspEvent, 1 a picture-size
 * notice, 2 a frame, 3 an audio batch. */
typedef int (*RtspCallbackEx)(int handle, int kind, void *data, int len, void *context);
/* Kuvo_RTSPClient_Open_V2: as RtspCallbackEx with the frame flags in info,
 * kind 7 a combined-stream payload, kind 8 an RTSP message text. */
typedef int (*RtspDataCallback)(int handle, int kind, int info, void *data, int len, void *context);

KUVO_RTSP_API int Kuvo_RTSPClient_Init(int flag);
KUVO_RTSP_API int Kuvo_RTSPClient_Open(const char *url, int transport, RtspCallback cb,
                                       const char *user, const char *password, void *context);
KUVO_RTSP_API int Kuvo_RTSPClient_Open_Ex(const char *url, int transport, RtspCallbackEx cb,
                                          const char *user, const char *password, void *context);
KUVO_RTSP_API int Kuvo_RTSPClient_Open_Ex2(const char *url, int transport, RtspCallbackEx cb,
                                           const char *user, const char *password, void *context);
KUVO_RTSP_API int Kuvo_RTSPClient_Open_V2(const char *url, int transport, int flags,
                                          RtspDataCallback cb, const char *user,
                                          const char *password, void *context);
KUVO_RTSP_API int Kuvo_RTSPClient_GetPxhConfig(int handle, int *video_type, int *audio_type,
                                               char *buf, int buflen, int *width, int *height,
                                               int *framerate);
KUVO_RTSP_API int Kuvo_RTSPClient_Control(int handle, int code, int reserved, void *in, int in_size,
                                          void *out, int out_size);
KUVO_RTSP_API int Kuvo_RTSPClient_Read(int handle, int *channel, int *stream, int reserved,
                                       void **data, int *len);
KUVO_RTSP_API int Kuvo_RTSPClient_ReadRelease(int handle);
KUVO_RTSP_API int Kuvo_RTSPClient_Close(int handle);
KUVO_RTSP_API void *Kuvo_RTSPClient_Malloc(int size);
KUVO_RTSP_API void Kuvo_RTSPClient_Free(void *p);

#ifdef __cplusplus
}
#endif

#endif /* KUVO_RTSPCLIENT_H */
