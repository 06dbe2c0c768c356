// The exported functions: initialisation, the handle table, in-use counting
// and the calls into the clients. No exception leaves a function here.
#include "Kuvo_RTSPClient.h"

#include "CClientPacketRecvThread.h"
#include "CRtspClient.h"
#include "rtsp_api_watchdog.h"
#include "rtsp_clock.h"
#include "rtsp_log.h"
#include "rtsp_slot_table.h"
#include "rtsp_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using Lock = jthread::JMutex;

// The entry of handle under the held lock; null (the message logged) when the
// library is not initialised, the entry has no client or another generation.
RtspClientSlot *lookup(int handle, bool *noClient = nullptr)
{
    RtspLibrary &lib = rtsp_library();
    if (!lib.initialised) {
        rtsp_log("not initted\n");
        return nullptr;
    }
    RtspClientSlot &slot = lib.slots[handle & 0xFF];
    // An entry still being opened has given out no handle yet.
    if (!slot.client || slot.opening) {
        rtsp_log("handle ,no exist\n");
        if (noClient)
            *noClient = true;
        return nullptr;
    }
    if ((handle & ~0xFF) != slot.generation) {
        rtsp_log("invalid handle\n");
        return nullptr;
    }
    return &slot;
}

// Runs op on the handle's client with its in-use count raised; -1 for a bad
// handle, a closing entry or one the watchdog is re-opening.
template <typename Op>
int call_client(int handle, Op op)
{
    Lock &lock = rtsp_library_lock();
    lock.Lock();
    RtspClientSlot *slot = lookup(handle);
    if (!slot || slot->reopenPending || slot->closing) {
        lock.Unlock();
        return -1;
    }
    ++slot->inUse;
    CRtspClient *client = slot->client;
    lock.Unlock();
    int r = op(client);
    lock.Lock();
    // Only a close waits for the calls in progress, and it marks the slot
    // first: a talk block sent every 40 ms wakes no one otherwise.
    const bool waited_for = --slot->inUse == 0 && slot->closing;
    lock.Unlock();
    if (waited_for)
        rtsp_library_cond().notify_all();
    return r;
}

void init_library()
{
    RtspLibrary &lib = rtsp_library();
    Lock &lock = rtsp_library_lock();
    jthread::JLocker<Lock> held(lock);
    if (lib.initialised)
        return;
    for (auto &slot : lib.slots)
        rtsp_slot_clear(&slot);
    lib.watchdogStop = false;
    CClientPacketRecvThread &watchdog = rtsp_watchdog_thread();
    watchdog.SetBody(rtsp_api_watchdog, &lib.watchdogStop);
    if (watchdog.Start() != 0)
        return;
    lib.initialised = true;
}

void close_entry_now(RtspClientSlot &slot, Lock &lock)
{
    // Under the lock on entry; released while the client stops.
    CRtspClient *client = slot.client;
    rtsp_slot_clear(&slot);
    lock.Unlock();
    client->Stop();
    delete client;
    lock.Lock();
}

void shut_down()
{
    RtspLibrary &lib = rtsp_library();
    Lock &lock = rtsp_library_lock();
    lock.Lock();
    if (!lib.initialised) {
        lock.Unlock();
        return;
    }
    for (auto &slot : lib.slots) {
        rtsp_library_wait([&] { return !slot.opening; });
        if (!slot.client || slot.closing)
            continue;
        slot.closing = 1;
        slot.reopenPending = 1;
        rtsp_library_wait([&] { return slot.inUse == 0; });
        close_entry_now(slot, lock);
    }
    lib.watchdogStop = true;
    lock.Unlock();
    CClientPacketRecvThread &watchdog = rtsp_watchdog_thread();
    while (watchdog.IsRunning())
        rtsp_sleep(0, 100000);
    watchdog.Join();
    lock.Lock();
    lib.initialised = false;
    lock.Unlock();
}

enum class Style { Plain, Ex, Ex2, V2 };

struct OpenArgs
{
    const char *url;
    int transport;
    int flags;
    Style style;
    RtspCallback cb;
    RtspCallbackEx cbEx;
    RtspDataCallback cbV2;
    const char *user;
    const char *password;
    void *context;
};

int open_client(const OpenArgs &a)
{
    init_library();
    RtspLibrary &lib = rtsp_library();
    Lock &lock = rtsp_library_lock();
    {
        jthread::JLocker<Lock> held(lock);
        if (!lib.initialised)
            return 0;
    }
    char *url = rtsp_strdup(a.url, -1);
    char *user = rtsp_strdup(a.user, -1);
    char *password = rtsp_strdup(a.password, -1);
    auto freeCopies = [&] {
        rtsp_free(url);
        rtsp_free(user);
        rtsp_free(password);
    };
    if (!url || (a.user && *a.user && !user) || (a.password && *a.password && !password)) {
        freeCopies();
        return 0;
    }
    auto *client = new (std::nothrow) CRtspClient();
    if (!client) {
        freeCopies();
        return 0;
    }
    int pxh = 0;
    switch (a.style) {
    case Style::Plain:
        client->SetCallback(a.cb, a.context);
        break;
    case Style::Ex:
        client->SetCallbackEx(a.cbEx, a.context);
        break;
    case Style::Ex2:
        client->SetCallbackEx(a.cbEx, a.context);
        pxh = 1;
        break;
    case Style::V2:
        client->SetDataCallback(a.cbV2, a.context);
        pxh = (a.flags & RTSP_OPEN_PXH_HEADER) ? 1 : 0;
        break;
    }
    client->SetOpenFlags(a.flags);
    client->SetPxh(pxh);

    // The entry is reserved under the lock; the name is resolved and the
    // sockets made outside it, so a slow lookup holds up no other handle.
    lock.Lock();
    RtspClientSlot *slot = nullptr;
    int index = 0;
    for (; index < kRtspSlots; ++index) {
        if (!lib.slots[index].client) {
            slot = &lib.slots[index];
            break;
        }
    }
    // The library may have been shut down while the client was made.
    if (!slot || !lib.initialised) {
        lock.Unlock();
        delete client;
        freeCopies();
        return 0;
    }
    uint32_t sec, usec;
    tick_clock(&sec, &usec);
    int generation = rtsp_next_generation(sec);
    int handle = generation | index;
    slot->client = client;
    slot->handle = handle;
    slot->generation = generation;
    slot->opening = 1;
    lock.Unlock();

    client->SetHandle(handle);
    client->SetClock(sec, usec / 1000);
    if (client->Open(url, a.transport, user, password) < 0) {
        lock.Lock();
        memset(slot, 0, sizeof *slot);
        lock.Unlock();
        rtsp_library_cond().notify_all();
        delete client;
        freeCopies();
        return 0;
    }
    lock.Lock();
    slot->url = url;
    slot->user = user;
    slot->password = password;
    slot->context = a.context;
    slot->transport = a.transport;
    slot->pxh = a.style == Style::Ex2 ? 1 : 0;
    slot->openFlags = a.flags;
    slot->callback = a.style == Style::Plain ? a.cb : nullptr;
    slot->callbackEx = a.style == Style::Ex || a.style == Style::Ex2 ? a.cbEx : nullptr;
    slot->callbackV2 = a.style == Style::V2 ? a.cbV2 : nullptr;
    slot->inUse = 0;
    slot->reopenPending = 0;
    slot->closing = 0;
    slot->opening = 0;
    // Under the lock, so no re-open meets a client whose thread is being made.
    client->Start();
    lock.Unlock();
    rtsp_library_cond().notify_all();
    return handle;
}

} // namespace

extern "C" {

int Kuvo_RTSPClient_Init(int flag)
{
    if (flag == 0)
        init_library();
    else
        shut_down();
    return 0;
}

int Kuvo_RTSPClient_Open(const char *url, int transport, RtspCallback cb, const char *user,
                         const char *password, void *context)
{
    return open_client(
        {url, transport, 0, Style::Plain, cb, nullptr, nullptr, user, password, context});
}

int Kuvo_RTSPClient_Open_Ex(const char *url, int transport, RtspCallbackEx cb, const char *user,
                            const char *password, void *context)
{
    return open_client(
        {url, transport, 0, Style::Ex, nullptr, cb, nullptr, user, password, context});
}

int Kuvo_RTSPClient_Open_Ex2(const char *url, int transport, RtspCallbackEx cb, const char *user,
                             const char *password, void *context)
{
    return open_client({url, transport, RTSP_OPEN_PXH_HEADER, Style::Ex2, nullptr, cb, nullptr,
                        user, password, context});
}

int Kuvo_RTSPClient_Open_V2(const char *url, int transport, int flags, RtspDataCallback cb,
                            const char *user, const char *password, void *context)
{
    return open_client(
        {url, transport, flags, Style::V2, nullptr, nullptr, cb, user, password, context});
}

int Kuvo_RTSPClient_GetPxhConfig(int handle, int *video_type, int *audio_type, char *buf,
                                 int buflen, int *width, int *height, int *framerate)
{
    // The global lock keeps the client from being deleted; its own lock keeps
    // the SDP values against a re-open on the watchdog thread.
    jthread::JLocker<Lock> held(rtsp_library_lock());
    RtspClientSlot *slot = lookup(handle);
    if (!slot)
        return -1;
    return slot->client->GetPxhConfig(video_type, audio_type, buf, buflen, width, height,
                                      framerate);
}

int Kuvo_RTSPClient_Control(int handle, int code, int reserved, void *in, int in_size, void *out,
                            int out_size)
{
    return call_client(
        handle, [&](CRtspClient *c) { return c->Control(code, in, in_size, out, out_size); });
}

int Kuvo_RTSPClient_Read(int handle, int *channel, int *stream, int reserved, void **data, int *len)
{
    if (!data || !len)
        return -1;
    return call_client(handle,
                       [&](CRtspClient *c) { return c->ReadFrame(channel, stream, data, len); });
}

int Kuvo_RTSPClient_ReadRelease(int handle)
{
    return call_client(handle, [](CRtspClient *c) { return c->ReleaseFrame(); });
}

int Kuvo_RTSPClient_Close(int handle)
{
    Lock &lock = rtsp_library_lock();
    lock.Lock();
    bool noClient = false;
    RtspClientSlot *slot = lookup(handle, &noClient);
    if (!slot) {
        lock.Unlock();
        return noClient ? 0 : -1;
    }
    if (slot->closing) {
        lock.Unlock();
        return 0;
    }
    // Close waits for the client's thread to end, which cannot happen while
    // that thread (or the watchdog calling back for it) waits here.
    if (slot->client->IsSelf() || rtsp_watchdog_calling_handle() == handle) {
        lock.Unlock();
        rtsp_log("[%x]close from the client's own callback refused\n", handle);
        return -1;
    }
    // Nor from a callback of another handle: two of them closing each other
    // would each wait for the other's thread.
    if (rtsp_on_library_thread()) {
        lock.Unlock();
        rtsp_log("[%x]close from a thread of the library refused\n", handle);
        return -1;
    }
    slot->closing = 1;
    slot->reopenPending = 1;
    rtsp_library_wait([&] { return slot->inUse == 0; });
    close_entry_now(*slot, lock);
    lock.Unlock();
    return 0;
}

void *Kuvo_RTSPClient_Malloc(int size)
{
    if (size < 0)
        return nullptr;
    return malloc(static_cast<size_t>(size));
}

void Kuvo_RTSPClient_Free(void *p)
{
    free(p);
}

} // extern "C"
