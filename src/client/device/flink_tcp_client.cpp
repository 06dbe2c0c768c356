/*
 * Cuts stream packets out of the message socket's bytes and lets the packet gate assemble them
 * into frames. recv_stream() checks a header against the start code and the session token before
 * the gate sees the packet; apply_streams() and drop_streams() set what the gate lets through.
 */
#include "flink_tcp_client.h"

#include <client/common/device_login.h>

#include <cstring>

namespace {

// Held within 1 to FLINK_MAX_CHANNELS: a login count of 0 gives 1, and 300 gives 196.
unsigned login_channels()
{
    return unsigned(qBound(1, device_login::get().ChnNum, int(FLINK_MAX_CHANNELS)));
}

} // namespace

flink_tcp_client::flink_tcp_client(int stream_mode)
    : flink_client(TRANS_TCP, stream_mode), m_gate(flink_gate_scope::connection, login_channels())
{}

flink_tcp_client::~flink_tcp_client()
{
    // After this body m_gate is destroyed and virtual calls no longer reach this class, so the
    // base destructor would be too late.
    stop_session_task();
}

bool flink_tcp_client::recv_stream(uint8_t *data, uint32_t size, uint32_t &used)
{
    used = 0;
    if (size < FLINK_STREAM_HDR_SIZE)
        return false;
    flink_stream_header hdr;
    memcpy(&hdr, data, FLINK_STREAM_HDR_SIZE);
    if (hdr.start_code != FLINK_STREAM_START_CODE) {
        qCritical("stream_header.start_code %#x.", hdr.start_code);
        set_error();
        return false;
    }
    const uint32_t token = m_user_token.load();
    if (hdr.user_token != token) {
        qCritical("stream_header.user_token %d, m_user_token %d.", int(hdr.user_token), int(token));
        set_error();
        return false;
    }
    // An incomplete packet is no error, unlike the mismatches above: a payload of 1000 needs 1022
    // bytes.
    if (size < FLINK_STREAM_HDR_SIZE + hdr.payload_length)
        return false;
    // The payload is handled where it lies; a dropped packet does not stop
    // the receive loop.
    const flink_gate_result r = m_gate.pass_in_place(data, size, token, used);
    if (r.verdict == flink_gate_verdict::frame && m_frame_cb)
        m_frame_cb(r.frame, r.channel, r.stream, m_user_data);
    return true;
}

flink_stream_config_map flink_tcp_client::apply_streams(uint32_t, const flink_stream_map &map,
                                                        bool new_serial)
{
    flink_stream_config_map result;
    if (!m_frame_cb) {
        qCritical("Not set frame cb, why.");
        return result;
    }
    // Moved before the loop, so all channels of one set report the same serial.
    if (new_serial)
        m_gate.next_serial();
    for (const auto &entry : map) {
        if (entry.first >= m_gate.channel_count())
            continue;
        m_gate.set_stream_mask(entry.first, entry.second);
        flink_stream_config config;
        config.stream_mask = entry.second;
        config.stream_serial = m_gate.serial();
        result[entry.first] = config;
    }
    return result;
}

void flink_tcp_client::drop_streams()
{
    // Packets of the stopped set still on the way are not delivered.
    m_gate.stop_streams();
}
