#pragma once

#include "SessionSink.h"

// Where a media session's frames go: the sink with its owner and user values.
struct SinkTarget
{
    void *owner = nullptr;
    SessionSink sink = nullptr;
    void *user = nullptr;

    int Report(int eventClass, int code, int flags, int frameType, uint8_t *data, int length) const
    {
        return sink ? sink(owner, eventClass, code, flags, frameType, data, length, user) : 0;
    }
};
