#pragma once

#include <atomic>

// What the playback view keeps per device channel. The GUI thread writes the
// fields; the playback service's worker reads them, so each one is atomic.
struct playback_channel
{
    std::atomic<bool> smart{false}; // analytics drawings shown for this channel
    std::atomic<int> wndIdx{-1};    // tile that shows the channel, -1 when none
};
