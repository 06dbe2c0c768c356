/*
 * Supplies wall time, a millisecond tick, NTP conversion and sleeping, with both clocks driven by
 * CLOCK_MONOTONIC.
 */
#include "rtsp_clock.h"

#include <cerrno>
#include <ctime>
#include <mutex>

// Seconds from 1900, where NTP time starts, to 1970.
static constexpr uint32_t kNtpUnixOffset = 2208988800u;

static uint64_t monotonic_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void wall_clock_us(uint32_t *sec, uint32_t *usec)
{
    static std::once_flag once;
    static uint64_t anchorWall;
    static uint64_t anchorMono;
    // The first caller fixes both anchors for the whole process; later changes to the system time
    // are not seen.
    std::call_once(once, [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        anchorWall =
            static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
        anchorMono = monotonic_us();
    });
    uint64_t now = anchorWall + (monotonic_us() - anchorMono);
    *sec = static_cast<uint32_t>(now / 1000000u);
    *usec = static_cast<uint32_t>(now % 1000000u);
}

void tick_clock(uint32_t *sec, uint32_t *usec)
{
    // Wraps after 2^32 ms, about 49.7 days.
    uint32_t tick = static_cast<uint32_t>(monotonic_us() / 1000u);
    *sec = tick / 1000u;
    *usec = (tick % 1000u) * 1000u;
}

// usec must be below 1000000 for the fraction to fit: 500000 gives 0x80000000. Both directions
// round down, so 1 us becomes 4294 and converts back to 0.
void unix_to_ntp(uint32_t sec, uint32_t usec, uint32_t *ntp_sec, uint32_t *ntp_frac)
{
    *ntp_sec = sec + kNtpUnixOffset;
    *ntp_frac = static_cast<uint32_t>((static_cast<uint64_t>(usec) << 32) / 1000000u);
}

void ntp_to_unix(uint32_t ntp_sec, uint32_t ntp_frac, uint32_t *sec, uint32_t *usec)
{
    *sec = ntp_sec - kNtpUnixOffset;
    *usec = static_cast<uint32_t>((static_cast<uint64_t>(ntp_frac) * 1000000u) >> 32);
}

void rtsp_sleep(uint32_t sec, uint32_t usec)
{
    uint64_t ms = static_cast<uint64_t>(sec) * 1000u + usec / 1000u;
    timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>((ms % 1000u) * 1000000u)};
    // An interrupted nanosleep stores the remaining time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
