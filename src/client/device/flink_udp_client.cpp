/*
 * Keeps a table with one UDP stream connection per requested channel. apply_streams() brings the
 * table in line with the requested set and returns the address, port and serial of each
 * connection; drop_streams() empties it. The table's mutex is held for every access to it.
 */
#include "flink_udp_client.h"

#include <cstring>

flink_udp_client::flink_udp_client(int stream_mode) : flink_client(TRANS_UDP, stream_mode) {}

flink_udp_client::~flink_udp_client()
{
    // Stopped before the table is emptied, so that no apply_streams() fills it again, and outside
    // the lock, which that method takes too.
    stop_session_task();
    QMutexLocker lock(&m_connections_mutex);
    for (auto &connection : m_connections) {
        delete connection;
        connection = nullptr;
    }
}

flink_udp_stream_connection *flink_udp_client::stream_connection(unsigned channel) const
{
    QMutexLocker lock(&m_connections_mutex);
    // The lock covers only the lookup; the pointer is good until the channel's connection is
    // deleted.
    return channel < m_connections.size() ? m_connections[channel] : nullptr;
}

bool flink_udp_client::recv_stream(uint8_t *, uint32_t, uint32_t &used)
{
    used = 0;
    qCritical("Why recv stream from message server.");
    set_error();
    return false;
}

flink_stream_config_map
flink_udp_client::apply_streams(uint32_t local_ipv4, const flink_stream_map &map, bool new_serial)
{
    flink_stream_config_map result;
    if (!m_frame_cb) {
        qCritical("Not set frame cb, why.");
        return result;
    }
    QStringList requested;
    for (const auto &entry : map)
        requested << QString("%1:%2").arg(entry.first).arg(entry.second, 0, 16);
    qDebug("Apply streams {%s}.", qPrintable(requested.join(", ")));

    QMutexLocker lock(&m_connections_mutex);
    // Walks every channel, not just the map: with {0:1, 2:0} channel 0 keeps its connection or
    // gets one, and all others lose theirs.
    for (unsigned c = 0; c < FLINK_MAX_CHANNELS; ++c) {
        const auto it = map.find(c);
        if (it == map.end() || it->second == 0) {
            delete m_connections[c];
            m_connections[c] = nullptr;
            continue;
        }
        if (!m_connections[c]) {
            m_connections[c] = new (std::nothrow) flink_udp_stream_connection(local_ipv4);
            if (!m_connections[c]) {
                qCritical("New flink_udp_stream_connection failed.\n");
                continue;
            }
            // The connection's task is already running, but reads nothing until it has the
            // callback.
            m_connections[c]->set_frame_callback(m_frame_cb, m_user_data);
        }
        flink_udp_stream_connection *connection = m_connections[c];
        connection->set_stream(m_user_token.load(), c, it->second, new_serial);
        QString ip;
        uint16_t port = 0;
        connection->bound_address(ip, port);
        flink_stream_config config;
        config.stream_mask = it->second;
        config.stream_serial = connection->stream_serial();
        // 15 characters fit the longest dotted address and leave the last zero byte as terminator.
        const QByteArray text = ip.toLatin1().left(15);
        memcpy(config.IPV4, text.constData(), size_t(text.size()));
        config.port = port;
        result[c] = config;
    }
    return result;
}

void flink_udp_client::drop_streams()
{
    QMutexLocker lock(&m_connections_mutex);
    for (auto &connection : m_connections) {
        delete connection;
        connection = nullptr;
    }
}
