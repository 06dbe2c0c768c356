#pragma once

#include "flink_types.h"

// The live streams of one view, on one transport.
class flink_live_client
{
public:
    virtual ~flink_live_client() = default;
    virtual bool start(const flink_frame_callback &callback, void *user_data,
                       int channel_count) = 0;
    virtual void set_streams(const flink_stream_map &map, bool new_serial) = 0;
    virtual void stop() = 0;
};
