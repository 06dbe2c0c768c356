#pragma once

// The watchdog thread's body: once a second, every client's keep-alive and
// its re-open when it stopped and may be re-opened. Returns when the
// library's watchdog stop flag is set.
void rtsp_api_watchdog();

// The handle the calling thread is inside as the watchdog, else 0.
int rtsp_watchdog_calling_handle();

// Marks the calling thread as one of the library's own (a client thread or
// the watchdog); a Close there could wait for a thread that waits for it.
void rtsp_mark_library_thread();
bool rtsp_on_library_thread();
