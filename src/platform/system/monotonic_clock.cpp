/*
 * Counts nanoseconds of CLOCK_MONOTONIC, which setting the wall clock does not move back.
 */
#include "monotonic_clock.h"

#include <time.h>

namespace platform {

uint64_t perf_counter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t perf_frequency()
{
    return 1000000000ull;
}

} // namespace platform
