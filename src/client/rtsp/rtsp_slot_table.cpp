#include "rtsp_slot_table.h"

#include "CClientPacketRecvThread.h"
#include "rtsp_string.h"

#include <cstring>

RtspLibrary &rtsp_library()
{
    // Zero-initialised static storage: every entry free before main runs.
    static RtspLibrary library;
    return library;
}

jthread::JMutex &rtsp_library_lock()
{
    // Made on first use, which C++ makes safe for two first callers at once.
    static jthread::JMutex lock;
    return lock;
}

std::condition_variable_any &rtsp_library_cond()
{
    static std::condition_variable_any cond;
    return cond;
}

CClientPacketRecvThread &rtsp_watchdog_thread()
{
    static CClientPacketRecvThread thread;
    return thread;
}

int rtsp_next_generation(uint32_t tickSeconds)
{
    RtspLibrary &lib = rtsp_library();
    lib.openCounter = lib.openCounter >= 255 || lib.openCounter < 1 ? 1 : lib.openCounter + 1;
    return static_cast<int>((static_cast<uint32_t>(lib.openCounter) << 8) |
                            ((tickSeconds & 0x7FFFu) << 16));
}

void rtsp_slot_clear(RtspClientSlot *slot)
{
    rtsp_free(slot->url);
    rtsp_free(slot->user);
    rtsp_free(slot->password);
    memset(slot, 0, sizeof *slot);
}
