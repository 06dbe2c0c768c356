/*
 * Sends the requests for all live channels through a single UDP client, made in the constructor
 * and deleted in the destructor. So start() only sets the frame callback, and stop() posts a
 * request but keeps the client for another start.
 */
#include "flink_live_udp_client.h"

#include "flink_message.h"

#include <client/common/process_end.h>

flink_live_udp_client::flink_live_udp_client()
{
    m_client = new (std::nothrow) flink_udp_client(flink_client::STREAM_MODE_LIVE);
    LUMI_ASSERT(m_client != NULL);
}

flink_live_udp_client::~flink_live_udp_client()
{
    delete m_client;
}

bool flink_live_udp_client::start(const flink_frame_callback &callback, void *user_data, int)
{
    m_client->set_frame_callback(callback, user_data);
    return true;
}

void flink_live_udp_client::set_streams(const flink_stream_map &map, bool new_serial)
{
    m_client->post_request(flink_request(FLINK_CMD_SET_STREAMS, map, new_serial));
}

void flink_live_udp_client::stop()
{
    m_client->post_request(flink_request(FLINK_CMD_STOP));
}
