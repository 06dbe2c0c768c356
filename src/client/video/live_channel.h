#pragma once

#include "log_limiter.h"

#include <atomic>
#include <cstdint>

// What the live view keeps per device channel. The GUI thread writes every
// field; the stream threads read them, so each one is atomic.
struct live_channel
{
    std::atomic<bool> smart{false}; // analytics overlay shown for this channel
    std::atomic<int> wndIdx{-1};    // tile that shows the channel, -1 when none
    std::atomic<bool> playAuth{true};
    std::atomic<bool> captureAuth{true};
    std::atomic<bool> ptzAuth{true};
    // Stream mask last handed to the service; 0 while the channel has no tile.
    std::atomic<uint32_t> streamMask{0};
    // Per-frame messages of the channel, one limiter per stream.
    log_limiter frameLog[4];
};
