/*
 * Parses one length-prefixed JSON message at the front of a receive buffer, which it leaves
 * unchanged. The caller steps on by `used`, which stays 0 while the message is incomplete or too
 * long.
 */
#include "flink_message_reader.h"

#include "flink_message.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtGlobal>

#include <cstring>

flink_message_read flink_read_message(const uint8_t *data, uint32_t size)
{
    flink_message_read out;
    if (size < FLINK_MESSAGE_HDR_SIZE)
        return out;
    const uint32_t length = flink_read_u32(data + 4);
    out.length = length;
    // Checked before waiting for the text, so the header alone is enough to refuse it; the limit
    // also keeps the sum below from wrapping.
    if (length > FLINK_MESSAGE_MAX_LEN) {
        out.status = flink_message_status::too_long;
        return out;
    }
    const uint32_t total = FLINK_MESSAGE_HDR_SIZE + length;
    if (size < total)
        return out;
    // Set before the JSON is parsed, so a caller can step over a message whose text is bad.
    out.used = total;
    const char *text = reinterpret_cast<const char *>(data + FLINK_MESSAGE_HDR_SIZE);
    uint32_t text_len = uint32_t(strnlen(text, length));
    if (length > 0 && text[length - 1] != '\0') {
        out.missing_nul = true;
        // With length 5 and no NUL in the five bytes, 4 are parsed; an earlier NUL has already cut
        // the text shorter.
        text_len = qMin(text_len, length - 1);
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text, int(text_len)), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        out.status = flink_message_status::not_json;
        return out;
    }
    out.status = flink_message_status::read;
    out.object = doc.object();
    return out;
}
