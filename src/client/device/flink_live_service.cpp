/*
 * Owns the one live client of the process and forwards calls to it. A successful start creates the
 * client, set_streams needs it, and stop destroys it, after which start works again.
 */
#include "flink_live_service.h"

#include "flink_live_tcp_client.h"
#include "flink_live_udp_client.h"
#include "flink_trans_protocol.h"

flink_live_service &flink_live_service::instance()
{
    // Never deleted, so no destructor runs at process exit.
    static flink_live_service *service = new flink_live_service;
    return *service;
}

bool flink_live_service::start(const flink_frame_callback &callback, void *user_data,
                               int channel_count)
{
    if (m_client) {
        qCritical("Already started.");
        return false;
    }
    // A factory, when set, takes precedence over the configured transport; any protocol but TCP
    // gets the UDP client.
    if (m_factory)
        m_client = m_factory();
    else if (flink_trans_protocol() == flink_client::TRANS_TCP)
        m_client = new (std::nothrow) flink_live_tcp_client;
    else
        m_client = new (std::nothrow) flink_live_udp_client;
    if (!m_client) {
        qCritical("New client failed.");
        return false;
    }
    if (m_client->start(callback, user_data, channel_count))
        return true;
    // Nothing runs: a later start must not be told "Already started.".
    delete m_client;
    m_client = nullptr;
    return false;
}

void flink_live_service::set_streams(const flink_stream_map &map, bool new_serial)
{
    if (!m_client) {
        qCritical("Not start.");
        return;
    }
    m_client->set_streams(map, new_serial);
}

void flink_live_service::stop()
{
    if (!m_client) {
        qCritical("Not start.");
        return;
    }
    // The client is stopped while still whole, then deleted; clearing the pointer permits the next
    // start.
    m_client->stop();
    delete m_client;
    m_client = nullptr;
}
