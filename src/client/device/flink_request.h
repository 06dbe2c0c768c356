#pragma once

#include "flink_types.h"

#include <QJsonObject>

// One command waiting to be sent on a stream connection.
struct flink_request
{
    QJsonObject head; // {"Command": code}; the sender adds token, id and data
    QJsonObject data;
    flink_stream_map streams; // Commands 3, 5 and 6
    bool new_serial = true;

    flink_request() = default;
    explicit flink_request(int command) { head.insert("Command", command); }
    flink_request(int command, const flink_stream_map &map, bool serial)
        : streams(map), new_serial(serial)
    {
        head.insert("Command", command);
    }

    bool empty() const { return head.isEmpty(); }
    int command() const { return head.value("Command").toInt(-1); }
};

// What a transport tells the device about one channel of a stream set.
struct flink_stream_config
{
    uint32_t stream_mask = 0;
    uint32_t stream_serial = 0;
    char IPV4[16] = {}; // dotted text, empty for TCP
    uint32_t port = 0;  // 0 for TCP
};

using flink_stream_config_map = std::map<unsigned, flink_stream_config>;
