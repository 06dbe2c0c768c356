#pragma once

#include <cstdint>

// Seconds and microseconds since 1970-01-01 UTC: the system time taken once,
// advanced by the monotonic clock, so it never steps back.
void wall_clock_us(uint32_t *sec, uint32_t *usec);
// The millisecond tick count as seconds and microseconds (wraps with 32 bits).
void tick_clock(uint32_t *sec, uint32_t *usec);
void unix_to_ntp(uint32_t sec, uint32_t usec, uint32_t *ntp_sec, uint32_t *ntp_frac);
void ntp_to_unix(uint32_t ntp_sec, uint32_t ntp_frac, uint32_t *sec, uint32_t *usec);
void rtsp_sleep(uint32_t sec, uint32_t usec);
