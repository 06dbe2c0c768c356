#pragma once

#include <cstdint>

namespace platform {

// A high-resolution counter that never goes backwards and its frequency in
// ticks per second (the counter ticks in nanoseconds here).
uint64_t perf_counter();
uint64_t perf_frequency();

} // namespace platform
