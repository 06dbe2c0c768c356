#pragma once

#include "flink_client.h"
#include "flink_frame_buffer.h"
#include "flink_stream_header.h"

#include <vector>

// Per-channel state of the TCP transport: the requested mask and the header
// of the last frame delivered for each stream.
struct flink_channel_state
{
    uint32_t m_stream_mask = 0;
    kuvo_frame_hdr last_frame[FLINK_STREAM_COUNT] = {};
};

// The stream protocol with the stream packets on the message socket itself.
class flink_tcp_client : public flink_client
{
public:
    explicit flink_tcp_client(int stream_mode);
    ~flink_tcp_client() override;

    uint32_t stream_serial() const { return m_stream_serial; }

protected:
    bool recv_stream(uint8_t *data, uint32_t size, uint32_t &used) override;
    flink_stream_config_map apply_streams(uint32_t local_ipv4, const flink_stream_map &map,
                                          bool new_serial) override;
    void drop_streams() override;

private:
    bool check_stream_packet(const flink_stream_header *hdr, const uint8_t *payload);
    uint32_t join_in_place(uint8_t *data, uint32_t size, const flink_stream_header &first);
    void dispatch_packet(const flink_stream_header *hdr, const uint8_t *payload);

    uint32_t m_stream_serial = 0;
    flink_stream_header m_last_header = {};
    std::vector<flink_channel_state> m_channels;
    flink_frame_buffer m_frame_buffer;
};
