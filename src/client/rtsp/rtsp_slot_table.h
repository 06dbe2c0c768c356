#pragma once

#include "RtspClientSlot.h"

#include "platform/jthread/jmutex.h"

#include <atomic>
#include <condition_variable>

class CClientPacketRecvThread;

constexpr int kRtspSlots = 256;

// The handle table and the library's globals beside it. The one lock guards
// the table, every entry's counters and the initialised flag.
struct RtspLibrary
{
    RtspClientSlot slots[kRtspSlots];
    bool initialised;
    std::atomic<bool> watchdogStop;
    int openCounter; // 1..255
};

RtspLibrary &rtsp_library();
jthread::JMutex &rtsp_library_lock();
CClientPacketRecvThread &rtsp_watchdog_thread();
// Told whenever an entry's in-use count falls or an open settles its entry;
// waited on with the global lock held (rtsp_library_wait).
std::condition_variable_any &rtsp_library_cond();
// Waits, the global lock held on entry and on return, until ready() holds.
template <typename Ready>
void rtsp_library_wait(Ready ready)
{
    struct Held
    {
        jthread::JMutex &m;
        void lock() { m.Lock(); }
        void unlock() { m.Unlock(); }
    } held{rtsp_library_lock()};
    rtsp_library_cond().wait(held, ready);
}

// The generation of a new handle: the open counter advanced (255 wraps to 1)
// in bits 8-15, the tick clock's low 15 bits of seconds in bits 16-30.
// Under the lock.
int rtsp_next_generation(uint32_t tickSeconds);

// Frees the entry's copies and returns it to free; under the lock.
void rtsp_slot_clear(RtspClientSlot *slot);
