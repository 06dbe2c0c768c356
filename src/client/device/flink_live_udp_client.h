/*
 * A live client that owns one UDP client for its whole life, so each stream map is handed on
 * undivided.
 */
#pragma once

#include "flink_live_client.h"
#include "flink_udp_client.h"

// Live streams over UDP: one message connection for every channel.
class flink_live_udp_client : public flink_live_client
{
public:
    flink_live_udp_client();
    ~flink_live_udp_client() override;
    bool start(const flink_frame_callback &callback, void *user_data, int channel_count) override;
    void set_streams(const flink_stream_map &map, bool new_serial) override;
    void stop() override;

    // Still valid after stop(), until this object is destroyed.
    flink_udp_client *client() const { return m_client; }

private:
    flink_udp_client *m_client = nullptr;
};
