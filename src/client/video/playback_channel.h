#pragma once

#include "log_limiter.h"

#include <atomic>

// What the playback view keeps per device channel. The GUI thread writes the
// fields; the playback service's worker reads them, so each one is atomic.
struct playback_channel
{
    std::atomic<bool> smart{false}; // analytics drawings shown for this channel
    std::atomic<int> wndIdx{-1};    // tile that shows the channel, -1 when none
    // Per-frame messages of the channel, one limiter per stream.
    log_limiter frameLog[4];
};
