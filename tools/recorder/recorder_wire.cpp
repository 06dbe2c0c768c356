/*
 * Turns message text, packet headers and frame headers into wire bytes and back, with no state
 * kept between calls. The writers return finished byte arrays, while the readers work on a buffer
 * the caller owns and report whether it holds enough to decode. Every multi-byte field passes
 * through the same four put and get helpers, so the byte order is settled there and not by the
 * host's. The JSON helpers build or pick apart only the text; framing it for the stream is left to
 * message() and read_message().
 */
#include "recorder_wire.h"

#include <QJsonDocument>

namespace recorder_wire {

namespace {

constexpr uint8_t kLogoMark[3] = {24, 71, 57};

// The channel takes 9 bits and the stream 5, so bits 14 and 15 are the first free ones for the
// fragment marks.
constexpr uint16_t kFlagFirst = 1u << 14;
constexpr uint16_t kFlagLast = 1u << 15;

uint8_t byte_at(const char *p, int i)
{
    // Plain char may be signed: a byte such as 0xAB would widen to a negative number, and its sign
    // bits would spoil the ORs in get_u16 and get_u32.
    return uint8_t(p[i]);
}

} // namespace

bool is_key_frame(uint32_t type)
{
    return type == 1 || type == 18 || type == 24;
}

void put_u16(char *p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put_u32(char *p, uint32_t v)
{
    // Lowest byte first: 0x464C4B4D goes out as 4D 4B 4C 46, which reads "MKLF".
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char(v >> 24);
}

uint16_t get_u16(const char *p)
{
    return uint16_t(byte_at(p, 0) | (byte_at(p, 1) << 8));
}

uint32_t get_u32(const char *p)
{
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return uint32_t(byte_at(p, 0)) | (uint32_t(byte_at(p, 1)) << 8) |
           (uint32_t(byte_at(p, 2)) << 16) | (uint32_t(byte_at(p, 3)) << 24);
}

QByteArray message(const QByteArray &text)
{
    QByteArray out(kMessageHeaderSize, '\0');
    put_u32(out.data(), kMessageStart);
    // The length counts the closing NUL: a 5-byte text is announced as 6 and makes a 14-byte
    // message with the header.
    put_u32(out.data() + 4, uint32_t(text.size()) + 1);
    out.append(text);
    out.append('\0');
    return out;
}

read_status read_message(const QByteArray &in, int *used, QByteArray *text)
{
    *used = 0;
    if (in.size() < kMessageHeaderSize)
        return read_status::incomplete;
    const uint32_t start = get_u32(in.constData());
    const uint32_t length = get_u32(in.constData() + 4);
    // Checked before waiting for the body, so a senseless length is reported at once instead of as
    // incomplete. The limit also keeps the later casts to int in range.
    if (start != kMessageStart || length == 0 || length > kMessageMaxLength)
        return read_status::bad_header;
    // At least 8 bytes are present here, so the subtraction can't go below zero. On this return
    // used is still 0 and text is untouched.
    if (uint32_t(in.size() - kMessageHeaderSize) < length)
        return read_status::incomplete;
    *used = kMessageHeaderSize + int(length);
    *text = in.mid(kMessageHeaderSize, int(length));
    // Only the text is shortened; used still spans the announced length, so the next message is
    // found at the right place.
    const int nul = text->indexOf('\0');
    if (nul >= 0)
        text->truncate(nul);
    return read_status::done;
}

QByteArray reply_text(int command, int result, const QJsonObject &data,
                      std::optional<int> message_id)
{
    QJsonObject o{{"Command", command}, {"Result", result}, {"Data", data}};
    // Tests whether an id was given, not its value, so an id of 0 is echoed too.
    if (message_id)
        o.insert("MessageId", *message_id);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray login_reply_text(int result, uint32_t token, std::optional<int> message_id)
{
    // The token is widened to 64 bits so that one above 0x7FFFFFFF stays a positive number in the
    // JSON.
    QJsonObject o{{"Command", int(cmd_login)},
                  {"Result", result},
                  {"UserToken", qint64(token)},
                  {"Data", QJsonObject()}};
    if (message_id)
        o.insert("MessageId", *message_id);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QVector<stream_entry> read_stream_config(const QJsonArray &config)
{
    QVector<stream_entry> out;
    for (const QJsonValue &v : config) {
        const QJsonObject o = v.toObject();
        stream_entry e;
        e.channel = o.value("Channel").toInt(-1);
        // Read as a double because a mask with bit 31 set doesn't fit an int, and toInt() would
        // then give 0.
        e.mask = uint32_t(o.value("StreamMask").toDouble());
        e.serial = uint32_t(o.value("StreamSerial").toDouble());
        e.ipv4 = o.value("IPV4").toString();
        e.port = uint16_t(o.value("Port").toInt());
        out.append(e);
    }
    return out;
}

uint16_t stream_flags(unsigned channel, unsigned stream, bool first, bool last)
{
    // Channel 3, stream 1 in a single fragment gives 0x0003 | 0x0200 | 0x4000 | 0x8000 = 0xC203.
    // Bits beyond a field's width are masked off so they can't spill into its neighbour.
    uint16_t flags = uint16_t(channel & 0x1FFu);
    flags |= uint16_t((stream & 0x1Fu) << 9);
    if (first)
        flags |= kFlagFirst;
    if (last)
        flags |= kFlagLast;
    return flags;
}

QByteArray write_packet_header(const packet_header &h)
{
    QByteArray out(kPacketHeaderSize, '\0'); // reserved bytes 14-17 and 20-21 stay 0
    char *p = out.data();
    put_u32(p, kPacketStart);
    put_u32(p + 4, h.user_token);
    put_u16(p + 8, h.sequence);
    put_u16(p + 10, h.payload_length);
    put_u16(p + 12, stream_flags(h.channel, h.stream, h.first, h.last));
    put_u16(p + 18, h.stream_serial);
    return out;
}

QByteArray packet(packet_header h, const char *payload, int length)
{
    // h is a copy, so the caller's header keeps its own payload_length. The field has 16 bits, so
    // length must not exceed 65535.
    h.payload_length = uint16_t(length);
    QByteArray out = write_packet_header(h);
    out.append(payload, length);
    return out;
}

bool read_packet_header(const char *data, int size, packet_header *out)
{
    // The size test comes first so the start code is never read from a short buffer; on false, out
    // is left as it was.
    if (size < kPacketHeaderSize || get_u32(data) != kPacketStart)
        return false;
    out->user_token = get_u32(data + 4);
    out->sequence = get_u16(data + 8);
    out->payload_length = get_u16(data + 10);
    const uint16_t flags = get_u16(data + 12);
    out->channel = flags & 0x1FFu;
    out->stream = (flags >> 9) & 0x1Fu;
    out->first = (flags & kFlagFirst) != 0;
    out->last = (flags & kFlagLast) != 0;
    out->stream_serial = get_u16(data + 18);
    return true;
}

QByteArray write_frame_header(const frame_header &h)
{
    // Filled on the stack: g++ 12 takes a QByteArray's data() for its 24-byte
    // header and warns of every write past it.
    char p[kFrameHeaderSize] = {};
    put_u32(p, h.start_code);
    put_u32(p + 4, h.frame_type);
    put_u32(p + 8, h.frame_no);
    put_u32(p + 12, h.time_sec);
    put_u32(p + 16, h.time_usec);
    put_u32(p + 20, h.frame_len);
    // Only the fields of the chosen kind are written, since all three layouts share the same four
    // bytes.
    switch (h.kind) {
    case frame_header::picture:
        put_u16(p + 24, h.width);
        put_u16(p + 26, h.height);
        break;
    case frame_header::sound:
        p[24] = char(h.audio_format);
        p[25] = char(h.sample_rate);
        p[26] = char(h.bitwidth);
        p[27] = char(h.channels);
        break;
    case frame_header::items:
        put_u32(p + 24, h.item_count);
        break;
    }
    p[28] = char(h.codec_id);
    if (h.logo) {
        for (int i = 0; i < 3; ++i)
            p[29 + i] = char(kLogoMark[i]);
    }
    put_u32(p + 32, h.timestamp);
    return QByteArray(p, kFrameHeaderSize);
}

bool read_frame_header(const char *data, int size, frame_header *out)
{
    if (size < kFrameHeaderSize)
        return false;
    out->start_code = get_u32(data);
    out->frame_type = get_u32(data + 4);
    out->frame_no = get_u32(data + 8);
    out->time_sec = get_u32(data + 12);
    out->time_usec = get_u32(data + 16);
    out->frame_len = get_u32(data + 20);
    // The kind isn't on the wire, so the four bytes are decoded all three ways and out->kind is
    // left alone. A 1920 by 1080 picture also yields an item_count of 70780800, so the caller must
    // choose by frame type.
    out->width = get_u16(data + 24);
    out->height = get_u16(data + 26);
    out->audio_format = byte_at(data, 24);
    out->sample_rate = byte_at(data, 25);
    out->bitwidth = byte_at(data, 26);
    out->channels = byte_at(data, 27);
    out->item_count = get_u32(data + 24);
    out->codec_id = byte_at(data, 28);
    out->logo = byte_at(data, 29) == kLogoMark[0] && byte_at(data, 30) == kLogoMark[1] &&
                byte_at(data, 31) == kLogoMark[2];
    out->timestamp = get_u32(data + 32);
    return true;
}

} // namespace recorder_wire
