#pragma once

// The "Cmd" codes of the camera control page.
enum PtzCommand {
    PTZ_ZOOM_OUT = 11,
    PTZ_ZOOM_IN = 12,
    PTZ_FOCUS_IN = 13,
    PTZ_FOCUS_OUT = 14,
    PTZ_IRIS_NEAR = 15,
    PTZ_IRIS_FAR = 16,
    PTZ_UP = 21,
    PTZ_DOWN = 22,
    PTZ_LEFT = 23,
    PTZ_RIGHT = 24,
    PTZ_LEFT_UP = 25,
    PTZ_RIGHT_UP = 26,
    PTZ_LEFT_DOWN = 27,
    PTZ_RIGHT_DOWN = 28,
    PTZ_AUTO = 29,
};
