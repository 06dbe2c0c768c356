#pragma once

#include "flink_packet_gate.h"
#include "flink_types.h"

#include <client/common/task_pool.h>

#include <QMutex>
#include <QString>

#include <cstdint>
#include <vector>

// The UDP socket that receives one channel's stream packets, one per
// datagram, and passes them through the packet gate on a scheduler task of
// its own. The recorder's settings always answer TCP, so no program reaches
// this transport today; it is kept, over the same gate as TCP, for devices
// that send their streams by UDP.
class flink_udp_stream_connection
{
public:
    explicit flink_udp_stream_connection(uint32_t local_ipv4);
    ~flink_udp_stream_connection();
    flink_udp_stream_connection(const flink_udp_stream_connection &) = delete;
    flink_udp_stream_connection &operator=(const flink_udp_stream_connection &) = delete;

    void set_frame_callback(const flink_frame_callback &callback, void *user_data);
    void set_stream(uint32_t user_token, uint32_t channel, uint32_t stream_mask, bool new_serial);

    // The socket's bound address (dotted) and port; port 0 without a socket.
    bool bound_address(QString &ipv4, uint16_t &port) const;
    uint32_t stream_serial() const { return m_gate.serial(); }

    task_ret on_task(void *user, unsigned &interval_ms);

    // Checks and reassembles one datagram; public for the receive benchmark.
    void handle_datagram(const uint8_t *data, uint32_t len);

private:
    bool create_socket();
    bool check_datagram(const uint8_t *data, uint32_t len, flink_stream_header &hdr);

    uint32_t m_local_ipv4;
    int m_sockfd = -1;
    uint32_t m_user_token = 0;
    uint32_t m_channel = 0;
    uint32_t m_stream_mask = 0;
    flink_frame_callback m_frame_cb;
    void *m_user_data = nullptr;
    uint32_t m_last_received_sequence = 0;
    flink_packet_gate m_gate;
    task_handle m_task = nullptr;
    std::vector<uint8_t> m_datagram;
    // The message connection changes the stream set while this task runs.
    QMutex m_mutex;
};
