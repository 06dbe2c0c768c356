#pragma once

#include <QJsonObject>

#include <cstdint>

// How far a receive buffer that starts with a message header has come.
enum class flink_message_status {
    incomplete, // the header or its text is still to come
    too_long,   // the header's length is above FLINK_MESSAGE_MAX_LEN
    not_json,   // the text is not a JSON object
    read,       // one message read
};

struct flink_message_read
{
    flink_message_status status = flink_message_status::incomplete;
    uint32_t used = 0;        // the message's bytes, header included (not_json, read)
    uint32_t length = 0;      // the header's length field, once the header is there
    bool missing_nul = false; // the text's last byte was not its NUL
    QJsonObject object;       // read
};

// Reads the message framing (start code already seen, length, text, NUL)
// and the text's JSON object. The text ends at its first NUL or, without
// one, at the length's end less one byte.
flink_message_read flink_read_message(const uint8_t *data, uint32_t size);
