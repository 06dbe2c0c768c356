/*
 * Spreads the live streams over several TCP clients, four map entries to each. start() creates as
 * many clients as the channel count needs, set_streams() deals the entries out among them, and
 * stop() or the destructor deletes them. start() asserts that the table is empty, so a second
 * start needs a stop() in between.
 */
#include "flink_live_tcp_client.h"

#include "flink_message.h"

#include <client/common/process_end.h>

flink_live_tcp_client::~flink_live_tcp_client()
{
    qDeleteAll(m_client_table);
    m_client_table.clear();
}

bool flink_live_tcp_client::start(const flink_frame_callback &callback, void *user_data,
                                  int channel_count)
{
    LUMI_ASSERT(m_client_table.isEmpty());
    // Rounds up: 5 channels give (5 + 3) / 4 = 2 clients. Zero or a negative count gives none.
    const int work_client_num =
        (qMax(channel_count, 0) + kChannelsPerClient - 1) / kChannelsPerClient;
    for (int i = 0; i < work_client_num; ++i) {
        auto *tcp_client = new (std::nothrow) flink_tcp_client(flink_client::STREAM_MODE_LIVE);
        LUMI_ASSERT(tcp_client != NULL);
        tcp_client->set_frame_callback(callback, user_data);
        m_client_table.append(tcp_client);
    }
    return true;
}

void flink_live_tcp_client::set_streams(const flink_stream_map &map, bool new_serial)
{
    const int work_client_num = (int(map.size()) + kChannelsPerClient - 1) / kChannelsPerClient;
    LUMI_ASSERT(work_client_num <= m_client_table.size());
    std::vector<flink_stream_map> groups(static_cast<size_t>(work_client_num));
    int index = 0;
    // Entries are grouped by their place in the map, not by channel number: the fifth has index 4
    // and goes to group 1.
    for (const auto &entry : map)
        groups[size_t(index++ / kChannelsPerClient)].insert(entry);
    // Clients left without a group are told to stop but not deleted, so a later, larger map can
    // use them again.
    for (int i = 0; i < m_client_table.size(); ++i) {
        if (i < work_client_num)
            m_client_table[i]->post_request(
                flink_request(FLINK_CMD_SET_STREAMS, groups[size_t(i)], new_serial));
        else
            m_client_table[i]->post_request(flink_request(FLINK_CMD_STOP));
    }
}

void flink_live_tcp_client::stop()
{
    for (flink_tcp_client *client : m_client_table) {
        client->post_request(flink_request(FLINK_CMD_STOP));
        delete client;
    }
    m_client_table.clear();
}
