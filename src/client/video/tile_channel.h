#pragma once

#include "log_limiter.h"

#include <atomic>

// What a view of tiles keeps per device channel for the tile wall. The GUI
// thread writes every field; the stream threads read them, so each one is
// atomic.
struct tile_channel
{
    std::atomic<bool> smart{false}; // analytics overlay shown for this channel
    std::atomic<int> wndIdx{-1};    // tile that shows the channel, -1 when none
    // Per-frame messages of the channel, one limiter per stream.
    log_limiter frameLog[4];
};
