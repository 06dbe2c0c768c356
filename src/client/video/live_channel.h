#pragma once

#include "tile_channel.h"

#include <atomic>
#include <cstdint>

// What the live view keeps per device channel: the wall's entry and the
// user's rights. The GUI thread writes every field; the stream threads read
// them, so each one is atomic.
struct live_channel : tile_channel
{
    std::atomic<bool> playAuth{true};
    std::atomic<bool> captureAuth{true};
    std::atomic<bool> ptzAuth{true};
    // Stream mask last handed to the service; 0 while the channel has no tile.
    std::atomic<uint32_t> streamMask{0};
};
