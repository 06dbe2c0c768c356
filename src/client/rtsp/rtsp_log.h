#pragma once

// The library's own log: one line of at most 1024 bytes per call to standard
// output. A reader that stops draining the pipe loses lines; the caller never
// blocks on it. Callers mask passwords themselves.
void rtsp_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
