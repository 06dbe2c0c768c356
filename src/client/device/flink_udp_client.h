#pragma once

#include "flink_client.h"
#include "flink_udp_stream_connection.h"

#include <array>

// The stream protocol with each channel's stream packets on a UDP socket of
// its own; the message connection carries only JSON messages.
class flink_udp_client : public flink_client
{
public:
    explicit flink_udp_client(int stream_mode);
    ~flink_udp_client() override;

    // The stream connection of a channel, null when it has none.
    flink_udp_stream_connection *stream_connection(unsigned channel) const;

protected:
    bool recv_stream(uint8_t *data, uint32_t size, uint32_t &used) override;
    flink_stream_config_map apply_streams(uint32_t local_ipv4, const flink_stream_map &map,
                                          bool new_serial) override;
    void drop_streams() override;

private:
    std::array<flink_udp_stream_connection *, FLINK_MAX_CHANNELS> m_connections{};
    mutable QMutex m_connections_mutex; // the table is read by tests on other threads
};
