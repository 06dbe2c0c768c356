#pragma once

#include "flink_client.h"
#include "flink_packet_gate.h"

// The stream protocol with the stream packets on the message socket itself.
class flink_tcp_client : public flink_client
{
public:
    explicit flink_tcp_client(int stream_mode);
    ~flink_tcp_client() override;

    uint32_t stream_serial() const { return m_gate.serial(); }

protected:
    bool recv_stream(uint8_t *data, uint32_t size, uint32_t &used) override;
    flink_stream_config_map apply_streams(uint32_t local_ipv4, const flink_stream_map &map,
                                          bool new_serial) override;
    void drop_streams() override;

private:
    flink_packet_gate m_gate;
};
