/*
 * A live client that owns a table of TCP clients, filled by start() and emptied by stop().
 */
#pragma once

#include "flink_live_client.h"
#include "flink_tcp_client.h"

#include <QVector>

// Live streams over TCP: one connection per four channels.
class flink_live_tcp_client : public flink_live_client
{
public:
    static constexpr int kChannelsPerClient = 4;

    ~flink_live_tcp_client() override;
    bool start(const flink_frame_callback &callback, void *user_data, int channel_count) override;
    void set_streams(const flink_stream_map &map, bool new_serial) override;
    void stop() override;

    // The table keeps ownership: the pointers dangle once stop() or the destructor has run.
    const QVector<flink_tcp_client *> &clients() const { return m_client_table; }

private:
    QVector<flink_tcp_client *> m_client_table;
};
