#pragma once

#include "flink_live_client.h"

// The live streams of the live view (up to 36 windows) or of a panel's
// preview. Used from the GUI thread only.
class flink_live_service
{
public:
    static flink_live_service &instance();

    bool start(const flink_frame_callback &callback, void *user_data, int channel_count);
    void set_streams(const flink_stream_map &map, bool new_serial);
    void stop();

    flink_live_client *client() const { return m_client; }

    // Makes the client of the next starts instead of the transport's own
    // (null: the transport's again). For tests.
    using client_factory = flink_live_client *(*)();
    void set_client_factory(client_factory factory) { m_factory = factory; }

private:
    flink_live_service() = default;
    flink_live_client *m_client = nullptr;
    client_factory m_factory = nullptr;
};
