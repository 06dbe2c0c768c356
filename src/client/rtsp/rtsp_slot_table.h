#pragma once

#include "RtspClientSlot.h"

#include "platform/jthread/jmutex.h"

#include <atomic>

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

// The generation of a new handle: the open counter advanced (255 wraps to 1)
// in bits 8-15, the tick clock's low 15 bits of seconds in bits 16-30.
// Under the lock.
int rtsp_next_generation(uint32_t tickSeconds);

// Frees the entry's copies and returns it to free; under the lock.
void rtsp_slot_clear(RtspClientSlot *slot);
