#include "rtsp_api_watchdog.h"

#include "CRtspClient.h"
#include "rtsp_clock.h"
#include "rtsp_slot_table.h"

namespace {

// The watchdog thread's own handle while it calls into that client, so that
// an event 3 callback cannot close the handle it is called for.
thread_local int t_callingHandle = 0;
thread_local bool t_libraryThread = false;

void reopen(RtspClientSlot &slot, uint32_t sec, uint32_t ms)
{
    CRtspClient *c = slot.client;
    c->Stop();
    c->SetHandle(slot.handle);
    c->SetCallback(slot.callback, slot.context);
    c->SetCallbackEx(slot.callbackEx, slot.context);
    c->SetDataCallback(slot.callbackV2, slot.context);
    c->SetPxh(slot.pxh || (slot.openFlags & RTSP_OPEN_PXH_HEADER));
    c->SetOpenFlags(slot.openFlags);
    c->SetClock(sec, ms);
    if (c->Open(slot.url, slot.transport, slot.user, slot.password) == 0)
        c->Start();
}

void check_slot(int i, uint32_t sec, uint32_t ms)
{
    RtspLibrary &lib = rtsp_library();
    jthread::JMutex &lock = rtsp_library_lock();
    RtspClientSlot &slot = lib.slots[i];
    lock.Lock();
    if (slot.closing || slot.opening || !slot.client) {
        lock.Unlock();
        return;
    }
    ++slot.inUse;
    CRtspClient *c = slot.client;
    lock.Unlock();

    c->SetClock(sec, ms);
    t_callingHandle = slot.handle;
    int wantReopen = c->CheckKeepAlive();
    t_callingHandle = 0;

    lock.Lock();
    if (!wantReopen || slot.closing) {
        // A re-open put off earlier is no longer wanted (vetoed, or the
        // client recovered); a closing entry is never re-opened.
        if (!slot.closing)
            slot.reopenPending = 0;
        --slot.inUse;
        lock.Unlock();
        rtsp_library_cond().notify_all();
        return;
    }
    if (slot.inUse > 1) {
        // An API call is inside; the next pass tries again.
        slot.reopenPending = 1;
        --slot.inUse;
        lock.Unlock();
        rtsp_library_cond().notify_all();
        return;
    }
    // Calls that arrive during the re-open are refused.
    slot.reopenPending = 1;
    lock.Unlock();
    t_callingHandle = slot.handle;
    reopen(slot, sec, ms);
    t_callingHandle = 0;
    lock.Lock();
    slot.reopenPending = 0;
    --slot.inUse;
    lock.Unlock();
    rtsp_library_cond().notify_all();
}

} // namespace

int rtsp_watchdog_calling_handle()
{
    return t_callingHandle;
}

void rtsp_mark_library_thread()
{
    t_libraryThread = true;
}

bool rtsp_on_library_thread()
{
    return t_libraryThread;
}

void rtsp_api_watchdog()
{
    rtsp_mark_library_thread();
    RtspLibrary &lib = rtsp_library();
    while (!lib.watchdogStop) {
        uint32_t sec, usec;
        tick_clock(&sec, &usec);
        for (int i = 0; i < kRtspSlots && !lib.watchdogStop; ++i)
            check_slot(i, sec, usec / 1000);
        for (int step = 0; step < 10 && !lib.watchdogStop; ++step)
            rtsp_sleep(0, 100000);
    }
}
