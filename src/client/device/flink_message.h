#pragma once

// "MKLF" message framing of the stream protocol and its command codes.
// The recorder stand-in frames its messages with code of its own, so a
// mistake here cannot pass both ways; tests and benchmarks build their
// messages with these.

#include <QByteArray>

#include <cstdint>
#include <cstring>

#define FLINK_MESSAGE_START_CODE 0x464C4B4Du // "MKLF"

constexpr uint32_t FLINK_MESSAGE_HDR_SIZE = 8;
// The most JSON text plus its NUL a receiver accepts.
constexpr uint32_t FLINK_MESSAGE_MAX_LEN = 32768;

enum flink_command : int {
    FLINK_CMD_LOGIN = 0,
    FLINK_CMD_HEARTBEAT = 2,
    FLINK_CMD_PLAYBACK = 3,
    FLINK_CMD_STOP = 4,
    FLINK_CMD_SET_STREAMS = 5,
    FLINK_CMD_SEEK = 6,
    FLINK_CMD_STEP = 7,
    FLINK_CMD_PAUSE = 8,
    FLINK_CMD_SPEED = 9,
    FLINK_CMD_DIRECTION = 10,
    FLINK_CMD_PROGRESS = 11,
};

// Start code, length (text bytes + 1), text, NUL.
inline QByteArray flink_build_message(const QByteArray &json)
{
    QByteArray out(int(FLINK_MESSAGE_HDR_SIZE) + json.size() + 1, '\0');
    const uint32_t start = FLINK_MESSAGE_START_CODE;
    const uint32_t length = uint32_t(json.size()) + 1;
    memcpy(out.data(), &start, 4);
    memcpy(out.data() + 4, &length, 4);
    memcpy(out.data() + FLINK_MESSAGE_HDR_SIZE, json.constData(), size_t(json.size()));
    return out;
}

inline uint32_t flink_read_u32(const void *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
