#pragma once

// What the PTZ dialog keeps per channel while it exists.
struct PtzChannelState
{
    int speed = 8; // 1 to 16
    bool autoScan = false;
};
