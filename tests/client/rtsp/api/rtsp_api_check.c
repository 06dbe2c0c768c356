/*
 * A caller of the exported functions that uses nothing else, as a new user
 * would: plain C. It opens one stream, waits for pictures and closes it,
 * checking what each callback style hands over, then tries the handle cases.
 *
 *   rtsp_api_check URL TRANSPORT STYLE FRAMES
 *
 * STYLE: plain, ex, v2 or v2own. Prints one line per failed check and exits
 * with 0 when every check held.
 */
#include "client/rtsp/Kuvo_RTSPClient.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Drives one stream through the library from main while the callbacks, which may run on other
   threads, record what they see in the shared g_seen under its lock. The callback styles lay out
   their arguments differently, but all pass events to on_event and pictures to on_frame, so the
   closing checks are the same for each. main blocks in wait_for until enough pictures or the end
   have arrived, then compares the counters. A failed check is printed and counted and the run goes
   on; a failed open ends it early. */
struct seen
{
    pthread_mutex_t lock;
    pthread_cond_t cond;
    int connected;
    int ended;
    int ended_value;
    int events_after_end;
    int frames;
    int bad_frames;
    int own_buffers;
};

/* Initialised statically so that a callback can lock it from the first moment of the open; the
   counters start at zero. */
static struct seen g_seen = {.lock = PTHREAD_MUTEX_INITIALIZER, .cond = PTHREAD_COND_INITIALIZER};
static int g_failures;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

static void on_event(int code, int value)
{
    pthread_mutex_lock(&g_seen.lock);
    /* Tested before the code is looked at, so the first end event does not count itself, but a
       second one would. */
    if (g_seen.ended)
        ++g_seen.events_after_end;
    if (code == RTSP_EVENT_CONNECTED)
        ++g_seen.connected;
    if (code == RTSP_EVENT_ENDED) {
        g_seen.ended = 1;
        g_seen.ended_value = value;
    }
    pthread_cond_broadcast(&g_seen.cond);
    pthread_mutex_unlock(&g_seen.lock);
}

static void on_frame(const void *data, int len)
{
    /* Both stay 0 for null data or fewer than 36 bytes, so such a picture fails the start test and
       counts as bad. */
    unsigned int start = 0, type = 0;
    if (data && len >= 36) {
        memcpy(&start, data, 4);
        memcpy(&type, (const char *)data + 4, 4);
    }
    pthread_mutex_lock(&g_seen.lock);
    /* Type 14 without a match here is left out of both counters; for example type 2 with the right
       start word is bad. */
    if (start == 0xAB010000u && (type == 1 || type == 9 || type == 15))
        ++g_seen.frames;
    else if (type != 14)
        ++g_seen.bad_frames;
    pthread_cond_broadcast(&g_seen.cond);
    pthread_mutex_unlock(&g_seen.lock);
}

static int plain_cb(int handle, int type, int code, int value, void *data, int len, void *ctx)
{
    (void)handle;
    (void)ctx;
    if (type == 2)
        on_event(code, value);
    else if (type == 0 && value != 8 && value != 14)
        on_frame(data, len);
    return 0;
}

static int ex_cb(int handle, int kind, void *data, int len, void *ctx)
{
    (void)handle;
    (void)ctx;
    if (kind == 0) {
        const RtspEvent *ev = (const RtspEvent *)data;
        /* Pins the record's size as a C compiler sees it, against both the header's struct and the
           fixed 32 bytes. */
        check(len == (int)sizeof(RtspEvent) && len == 32, "event record of 32 bytes");
        on_event(ev->code, ev->value);
    } else if (kind == 2) {
        on_frame(data, len);
    }
    return 0;
}

static int v2_cb(int handle, int kind, int info, void *data, int len, void *ctx)
{
    (void)handle;
    (void)ctx;
    if (kind == 0) {
        const RtspEvent *ev = (const RtspEvent *)data;
        on_event(ev->code, ev->value);
        return 0;
    }
    if (kind == 2)
        on_frame(data, len);
    /* Bit 0 of info says the buffer now belongs to this receiver. It is freed last, because
       on_frame still reads it; events have returned above and are not freed. */
    if (info & 1) {
        pthread_mutex_lock(&g_seen.lock);
        ++g_seen.own_buffers;
        pthread_mutex_unlock(&g_seen.lock);
        Kuvo_RTSPClient_Free(data);
    }
    return 0;
}

/* Waits until pred holds or seconds passed; 1 when it holds. */
static int wait_for(int (*pred)(int), int arg, int seconds)
{
    struct timespec end;
    int ok;
    /* pthread_cond_timedwait takes an absolute time on this clock, so wake-ups that do not satisfy
       pred do not lengthen the wait. */
    clock_gettime(CLOCK_REALTIME, &end);
    end.tv_sec += seconds;
    pthread_mutex_lock(&g_seen.lock);
    while (!(ok = pred(arg))) {
        if (pthread_cond_timedwait(&g_seen.cond, &g_seen.lock, &end) != 0) {
            /* Looks once more, since the awaited change may have come just as the time ran out. */
            ok = pred(arg);
            break;
        }
    }
    pthread_mutex_unlock(&g_seen.lock);
    return ok;
}

/* Runs with g_seen.lock held by wait_for, as has_ended does; it must not lock again. */
static int has_frames(int n)
{
    return g_seen.frames >= n;
}

static int has_ended(int unused)
{
    (void)unused;
    return g_seen.ended;
}

int main(int argc, char **argv)
{
    const char *url, *style;
    int transport, frames, h;
    if (argc != 5) {
        fprintf(stderr, "usage: %s URL TRANSPORT STYLE FRAMES\n", argv[0]);
        return 2;
    }
    url = argv[1];
    transport = atoi(argv[2]);
    style = argv[3];
    frames = atoi(argv[4]);

    check(Kuvo_RTSPClient_Init(0) == 0, "Init(0) returns 0");
    if (strcmp(style, "plain") == 0)
        h = Kuvo_RTSPClient_Open(url, transport, plain_cb, NULL, NULL, NULL);
    else if (strcmp(style, "ex") == 0)
        h = Kuvo_RTSPClient_Open_Ex(url, transport, ex_cb, "", "", NULL);
    else if (strcmp(style, "v2") == 0)
        h = Kuvo_RTSPClient_Open_V2(url, transport, 0, v2_cb, NULL, NULL, NULL);
    else
        h = Kuvo_RTSPClient_Open_V2(url, transport, RTSP_OPEN_OWN_BUFFERS, v2_cb, NULL, NULL, NULL);
    /* The slot number fills the low byte and a counter starting at 1 the next, so a valid handle
       is at least 1 << 8. */
    check(h >= 256, "the open gives a handle of at least 256");
    if (h == 0)
        return 1;
    check(wait_for(has_frames, frames, 20), "pictures arrive");
    check(Kuvo_RTSPClient_Control(h, RTSP_CTRL_NOOP, 0, NULL, 0, NULL, 0) == 0, "Control 7");
    check(Kuvo_RTSPClient_Control(h, 99, 0, NULL, 0, NULL, 0) == -1, "unknown Control code");
    check(Kuvo_RTSPClient_Close(h) == 0, "Close returns 0");
    check(wait_for(has_ended, 0, 10), "the end is reported");
    pthread_mutex_lock(&g_seen.lock);
    check(g_seen.connected == 1, "one connected event");
    check(g_seen.ended_value == 0, "a close ends with reason 0");
    check(g_seen.events_after_end == 0, "nothing after the end");
    check(g_seen.bad_frames == 0, "every picture carries its header");
    /* Compares two truth values: v2own must have received buffers of its own, and the other styles
       none. */
    check((g_seen.own_buffers > 0) == (strcmp(style, "v2own") == 0),
          "buffers pass to the receiver only when asked");
    pthread_mutex_unlock(&g_seen.lock);
    check(Kuvo_RTSPClient_Close(h) == 0, "a second Close of the handle returns 0");
    check(Kuvo_RTSPClient_Control(h, RTSP_CTRL_NOOP, 0, NULL, 0, NULL, 0) == -1,
          "a closed handle is refused");
    {
        void *p = Kuvo_RTSPClient_Malloc(100);
        check(p != NULL, "Malloc");
        memset(p, 1, 100);
        Kuvo_RTSPClient_Free(p);
    }
    printf("frames %d\n", g_seen.frames);
    return g_failures == 0 ? 0 : 1;
}
