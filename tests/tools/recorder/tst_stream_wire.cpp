// The stream protocol's bytes, written by hand from the protocol's tables:
// every row is read and written by the client's code and by the stand-in's,
// which share no code, and each reading is told as one line of text that the
// row gives. A wrong field order or byte order on either side fails here, not
// only in a conversation between the two.
#include <client/device/flink_message.h>
#include <client/device/flink_stream_header.h>
#include <client/device/flink_types.h>
#include <recorder_wire.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

namespace wire = recorder_wire;

namespace {

// Hex digits; blanks between bytes are skipped.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The digits are lower case without leading zeros, so 0x0a0b0c0d comes out as "0xa0b0c0d". The
// texts in the rows must be spelled the same way. 16-bit values are widened and go through here
// too.
QString hex32(uint32_t v)
{
    return "0x" + QString::number(v, 16);
}

// ---- Messages ------------------------------------------------------------

struct message_row
{
    const char *name;
    // Four start bytes, then a 32-bit length with its lowest byte first. The length counts the
    // NUL: LoginReply has 56 bytes of JSON, so its header says 39 00 00 00, which is 57. Changing
    // a row's text means working out this length again by hand.
    const char *header; // the eight header bytes
    // Must be byte for byte what the builder gives where a row names one, spacing and key order
    // included, since the two are compared as bytes and not as parsed JSON.
    const char *text;   // the JSON text between the header and the NUL
    const char *fields; // what a reader finds in the text
    // The stand-in's builder of this text, for the messages it sends.
    std::function<QByteArray()> stand_in_text;
};

// Found by gtest when it prints a parameter, so a failing test shows the row's name instead of a
// dump of the struct.
std::ostream &operator<<(std::ostream &os, const message_row &r)
{
    return os << r.name;
}

// The fields of a message: "Command", then what else is there, the top-level
// "UserToken" apart from "Data", and "StreamConfig" as the stand-in reads it.
QString message_fields(const QByteArray &text)
{
    // Text that does not parse gives an empty object, not an error. The result is then "command -1
    // data {}", which matches no row.
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    QStringList out{"command " + QString::number(o.value("Command").toInt(-1))};
    // Each optional field is told only when it is present, so a reply without an id reads
    // differently from one whose id is 0.
    if (o.contains("Result"))
        out << "result " + QString::number(o.value("Result").toInt());
    if (o.contains("MessageId"))
        out << "id " + QString::number(o.value("MessageId").toInt());
    // A token uses all 32 bits, and toInt() would give its default for a value above 2147483647.
    // Going through a 64-bit integer keeps 4294967295, which is told as 0xffffffff.
    if (o.contains("UserToken"))
        out << "token " + hex32(uint32_t(o.value("UserToken").toVariant().toLongLong()));
    // A copy of the object, so taking "StreamConfig" out below leaves the parsed message as it
    // was.
    QJsonObject data = o.value("Data").toObject();
    if (data.contains("StreamConfig")) {
        // One "stream [...]" part per entry, in array order. The mask and serial are full 32-bit
        // values: 2147483652 in SetStreamsRequest is told as 0x80000004. An empty array, as in
        // SeekRequest, adds nothing.
        for (const wire::stream_entry &e :
             wire::read_stream_config(data.value("StreamConfig").toArray()))
            out << QString("stream [%1 %2 %3 '%4' %5]")
                       .arg(e.channel)
                       .arg(hex32(e.mask), hex32(e.serial), e.ipv4)
                       .arg(e.port);
        // The entries have been told already. What stays in the object is printed as plain JSON,
        // so an unexpected extra field in "Data" still shows up in the line.
        data.remove("StreamConfig");
    }
    // QJsonObject keeps its keys sorted, so "EndTime" comes before "StartTime" here whatever the
    // order in the message. This part is always written, as "data {}" when nothing is left or
    // "Data" is absent.
    out << "data " + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    return out.join(' ');
}

const message_row kMessages[] = {
    {"LoginRequest", "4d 4b 4c 46 54 00 00 00",
     R"({"Command":0,"Data":{"StreamMode":2,"TransProtocol":0},"MessageId":0,"UserToken":0})",
     R"(command 0 id 0 token 0x0 data {"StreamMode":2,"TransProtocol":0})", nullptr},
    // The client writes its requests in Qt's indented form.
    {"IndentedHeartbeat", "4d 4b 4c 46 5b 00 00 00",
     "{\n    \"Command\": 2,\n    \"Data\": {\n    },\n    \"MessageId\": 1,\n"
     "    \"UserToken\": 305419896\n}\n",
     "command 2 id 1 token 0x12345678 data {}", nullptr},
    {"SetStreamsRequest", "4d 4b 4c 46 e9 00 00 00",
     R"({"Command":5,"Data":{"StreamConfig":[)"
     R"({"Channel":0,"IPV4":"","Port":0,"StreamMask":3,"StreamSerial":1},)"
     R"({"Channel":35,"IPV4":"127.0.0.1","Port":40000,"StreamMask":2147483652,)"
     R"("StreamSerial":65537}]},"MessageId":4,"UserToken":305419896})",
     "command 5 id 4 token 0x12345678 stream [0 0x3 0x1 '' 0] "
     "stream [35 0x80000004 0x10001 '127.0.0.1' 40000] data {}",
     nullptr},
    {"PlaybackRequest", "4d 4b 4c 46 ca 00 00 00",
     R"({"Command":3,"Data":{"EndTime":"20231115120010","StartTime":"20231115120000",)"
     R"("StreamConfig":[{"Channel":2,"IPV4":"","Port":0,"StreamMask":5,"StreamSerial":7}],)"
     R"("TrigType":0},"MessageId":2,"UserToken":9})",
     "command 3 id 2 token 0x9 stream [2 0x5 0x7 '' 0] "
     R"(data {"EndTime":"20231115120010","StartTime":"20231115120000","TrigType":0})",
     nullptr},
    {"SeekRequest", "4d 4b 4c 46 5b 00 00 00",
     R"({"Command":6,"Data":{"SeekTime":1700000000,"StreamConfig":[]},"MessageId":5,)"
     R"("UserToken":9})",
     R"(command 6 id 5 token 0x9 data {"SeekTime":1700000000})", nullptr},
    {"LoginReply", "4d 4b 4c 46 39 00 00 00",
     R"({"Command":0,"Data":{},"Result":0,"UserToken":305419896})",
     "command 0 result 0 token 0x12345678 data {}",
     [] { return wire::login_reply_text(0, 0x12345678u); }},
    {"LoginReplyEchoingId", "4d 4b 4c 46 48 00 00 00",
     R"({"Command":0,"Data":{},"MessageId":3,"Result":0,"UserToken":4294967295})",
     "command 0 result 0 id 3 token 0xffffffff data {}",
     [] { return wire::login_reply_text(0, 0xFFFFFFFFu, 3); }},
    {"LoginRefused", "4d 4b 4c 46 32 00 00 00",
     R"({"Command":0,"Data":{},"Result":-1,"UserToken":7})",
     "command 0 result -1 token 0x7 data {}", [] { return wire::login_reply_text(-1, 7); }},
    {"HeartbeatReply", "4d 4b 4c 46 23 00 00 00", R"({"Command":2,"Data":{},"Result":0})",
     "command 2 result 0 data {}", [] { return wire::reply_text(2, 0, {}); }},
    {"ProgressReply", "4d 4b 4c 46 39 00 00 00",
     R"({"Command":11,"Data":{"Progress":1700000000},"Result":0})",
     R"(command 11 result 0 data {"Progress":1700000000})",
     [] {
         return wire::reply_text(11, 0, {{"Progress", qint64(1700000000)}});
     }},
    {"RefusedEchoingId", "4d 4b 4c 46 32 00 00 00",
     R"({"Command":3,"Data":{},"MessageId":9,"Result":-1})", "command 3 result -1 id 9 data {}",
     [] { return wire::reply_text(3, -1, {}, 9); }},
};

class StreamWireMessage : public ::testing::TestWithParam<message_row>
{
};

// Takes one row through both builders and both readers. The expected bytes are put together from
// the row alone, so neither side's code is measured against itself.
TEST_P(StreamWireMessage, BothSidesFrameAndReadTheHandWrittenBytes)
{
    const message_row &row = GetParam();
    const QByteArray text(row.text);
    // QByteArray(row.text) stops before the literal's NUL, so the one that ends the message on the
    // wire is added here.
    const QByteArray bytes = hex(row.header) + text + QByteArray(1, '\0');

    // Builders.
    EXPECT_EQ(flink_build_message(text).toHex(' '), bytes.toHex(' ')) << "client";
    // Compared as spaced hex so that a failure prints readable bytes. The raw arrays hold NULs and
    // would be hard to read.
    EXPECT_EQ(wire::message(text).toHex(' '), bytes.toHex(' ')) << "stand-in";
    // An empty std::function tests as false; calling one would throw.
    if (row.stand_in_text) {
        EXPECT_EQ(row.stand_in_text(), text) << "stand-in's text";
    }

    // The client's reading of the header.
    ASSERT_EQ(FLINK_MESSAGE_HDR_SIZE, 8u);
    // Reads from the hand-written bytes, not from what flink_build_message made, so an error
    // shared by the client's builder and reader cannot cancel out.
    EXPECT_EQ(flink_read_u32(bytes.constData()), FLINK_MESSAGE_START_CODE);
    const uint32_t length = flink_read_u32(bytes.constData() + 4);
    // The same count as in the row's header bytes: the text and its NUL, without the eight header
    // bytes.
    EXPECT_EQ(length, uint32_t(text.size() + 1));
    EXPECT_LE(length, FLINK_MESSAGE_MAX_LEN);

    // The stand-in's reading, with the start of the next message behind it.
    int used = 0;
    QByteArray got;
    // The four extra bytes are the start code of a following message. The reader must stop at the
    // end of the first one: used is the header plus the length, and nothing of the next message
    // gets into the text.
    EXPECT_EQ(wire::read_message(bytes + "MKLF", &used, &got), wire::read_status::done);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(got, text);
    EXPECT_EQ(message_fields(got).toStdString(), row.fields);
}

// The last argument names each test after its row. gtest accepts only letters, digits and
// underscores there and wants each name once in a suite, so row names must keep to that.
INSTANTIATE_TEST_SUITE_P(Rows, StreamWireMessage, ::testing::ValuesIn(kMessages),
                         [](const auto &info) { return std::string(info.param.name); });

// Message headers that the stand-in refuses or waits on.
struct framing_row
{
    const char *name;
    const char *bytes;
    // Three outcomes are told apart: incomplete means more bytes may still make a message,
    // bad_header means no further bytes can, and done means a whole message was read.
    wire::read_status status;
    const char *text; // for done
};

std::ostream &operator<<(std::ostream &os, const framing_row &r)
{
    return os << r.name;
}

// Length 3 stands for "{}" and its NUL. The limit is inclusive: 00 80 00 00 is 32768 and waits for
// more text, while 01 80 00 00 is 32769 and is refused from the header alone, although its text
// has not come either. In NoNul all three bytes become text, as there is no NUL to end it.
const framing_row kFraming[] = {
    {"HalfAHeader", "4d 4b 4c 46 03 00", wire::read_status::incomplete, ""},
    {"TextStillComing", "4d 4b 4c 46 03 00 00 00 7b 7d", wire::read_status::incomplete, ""},
    {"PacketStartCode", "53 4b 4c 46 03 00 00 00 7b 7d 00", wire::read_status::bad_header, ""},
    // 03 00 00 00 read the wrong way round is 0x03000000, above the limit.
    {"BigEndianLength", "4d 4b 4c 46 00 00 00 03 7b 7d 00", wire::read_status::bad_header, ""},
    {"ZeroLength", "4d 4b 4c 46 00 00 00 00", wire::read_status::bad_header, ""},
    {"LongestLength", "4d 4b 4c 46 00 80 00 00 7b 7d", wire::read_status::incomplete, ""},
    {"OneOverTheLongest", "4d 4b 4c 46 01 80 00 00 7b 7d", wire::read_status::bad_header, ""},
    {"NoNul", "4d 4b 4c 46 03 00 00 00 7b 7d 20", wire::read_status::done, "{} "},
    {"TextEndsAtItsFirstNul", "4d 4b 4c 46 06 00 00 00 7b 7d 00 78 79 00", wire::read_status::done,
     "{}"},
};

class StreamWireFraming : public ::testing::TestWithParam<framing_row>
{
};

TEST_P(StreamWireFraming, StandInWaitsRefusesOrReads)
{
    const framing_row &row = GetParam();
    // Starts at a value that is never right, so the reader has to set it to 0 itself when it waits
    // or refuses.
    int used = -1;
    QByteArray text;
    EXPECT_EQ(wire::read_message(hex(row.bytes), &used, &text), row.status);
    if (row.status == wire::read_status::done) {
        // The whole stated length is used up even where the text ends early. TextEndsAtItsFirstNul
        // gives the text "{}" but uses 8 + 6 = 14 bytes, so the bytes after the first NUL are not
        // taken for a new message.
        EXPECT_EQ(used, hex(row.bytes).size());
        EXPECT_EQ(text, QByteArray(row.text));
    } else {
        // Nothing is used up, so a caller that keeps its buffer can try again from the same start
        // once more bytes are there.
        EXPECT_EQ(used, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamWireFraming, ::testing::ValuesIn(kFraming),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StreamWireLimits, BothSidesTakeTheSameLongestMessage)
{
    EXPECT_EQ(FLINK_MESSAGE_MAX_LEN, wire::kMessageMaxLength);
    // Pins the number itself; the line above would also pass if both constants were wrong in the
    // same way.
    EXPECT_EQ(wire::kMessageMaxLength, 32768u);
    // The longest text a message carries, 32767 bytes and its NUL.
    const QByteArray text = "{}" + QByteArray(32765, ' ');
    const QByteArray bytes = wire::message(text);
    // 32767 bytes of text and the NUL make 32768, or 0x8000, written lowest byte first.
    EXPECT_EQ(bytes.left(8).toHex(' '), QByteArray("4d 4b 4c 46 00 80 00 00"));
    EXPECT_EQ(bytes, flink_build_message(text));
    int used = 0;
    QByteArray got;
    // The longest message is read as done, so the limit is a length still allowed and not the
    // first one refused.
    EXPECT_EQ(wire::read_message(bytes, &used, &got), wire::read_status::done);
    EXPECT_EQ(got, text);
}

// ---- Stream packets ---------------------------------------------------------

struct packet_row
{
    const char *name;
    const char *bytes;  // the 22 header bytes
    const char *fields; // what a reader finds in them
};

std::ostream &operator<<(std::ostream &os, const packet_row &r)
{
    return os << r.name;
}

// Takes plain values, so each side unpacks the header with its own code and only the wording is
// shared. " first" and " last" bring their own leading blank, so a middle piece leaves no gap in
// the text.
QString packet_fields(uint32_t token, uint16_t sequence, uint16_t length, unsigned channel,
                      unsigned stream, bool first, bool last, uint16_t serial)
{
    return QString("token %1 seq %2 len %3 channel %4 stream %5%6%7 serial %8")
        .arg(hex32(token), hex32(sequence), hex32(length))
        .arg(channel)
        .arg(stream)
        .arg(first ? " first" : "", last ? " last" : "", hex32(serial));
}

// Offsets: 0 start code, 4 token, 8 sequence, 10 payload length, 12 flags, 14 reserved, 18 serial,
// 20 reserved, with the numbers lowest byte first. In the flags, bits 0-8 are the channel, 9-13
// the stream, 14 first and 15 last: 0x8500 has bit 15, bit 10 for stream 2 and bit 8 for channel
// 256.
const packet_row kPackets[] = {
    // Flags c2 05 = 0xc205: channel 5, stream 1, first and last.
    {"WholeFrame", "53 4b 4c 46 78 56 34 12 02 01 30 00 05 c2 00 00 00 00 04 03 00 00",
     "token 0x12345678 seq 0x102 len 0x30 channel 5 stream 1 first last serial 0x304"},
    // 0x7e00: channel 0, stream 31 (all five bits), first only.
    {"FirstOfMany", "53 4b 4c 46 01 00 00 00 ff ff ff ff 00 7e 00 00 00 00 ff ff 00 00",
     "token 0x1 seq 0xffff len 0xffff channel 0 stream 31 first serial 0xffff"},
    // 0x07ff: channel 511 (all nine bits), stream 3, a middle piece.
    {"MiddlePiece", "53 4b 4c 46 ef be ad de 00 00 00 01 ff 07 00 00 00 00 01 00 00 00",
     "token 0xdeadbeef seq 0x0 len 0x100 channel 511 stream 3 serial 0x1"},
    // 0x8500: channel 256, stream 2, the last piece.
    {"LastPiece", "53 4b 4c 46 07 00 00 00 34 12 01 00 00 85 00 00 00 00 00 01 00 00",
     "token 0x7 seq 0x1234 len 0x1 channel 256 stream 2 last serial 0x100"},
    // Reserved bytes are not read.
    {"ReservedBytesSet", "53 4b 4c 46 07 00 00 00 05 00 24 00 03 c0 aa bb cc dd 02 00 ee ff",
     "token 0x7 seq 0x5 len 0x24 channel 3 stream 0 first last serial 0x2"},
};

// The header as a writer puts it: the reserved bytes 14-17 and 20-21 zero.
QByteArray written_form(QByteArray header)
{
    // Works on the by-value copy, so the row's own bytes stay as they are. In ReservedBytesSet
    // this clears aa bb cc dd and ee ff but keeps the serial 02 00, which lies between them at
    // 18-19.
    for (int i : {14, 15, 16, 17, 20, 21})
        header[i] = '\0';
    return header;
}

class StreamWirePacket : public ::testing::TestWithParam<packet_row>
{
};

TEST_P(StreamWirePacket, BothSidesReadAndWriteTheHandWrittenHeader)
{
    const packet_row &row = GetParam();
    const QByteArray bytes = hex(row.bytes);
    // This and the next check are fatal because the bytes are then viewed as the struct. A short
    // row would be read past its end, and padding in the struct would shift the fields behind it.
    ASSERT_EQ(bytes.size(), 22);
    ASSERT_EQ(sizeof(flink_stream_header), 22u);

    // The client reads the header in place.
    const auto *c = reinterpret_cast<const flink_stream_header *>(bytes.constData());
    // The members are taken as they lie in memory, without a byte swap in this test, so this holds
    // the struct's layout directly against the row.
    EXPECT_EQ(c->start_code, FLINK_STREAM_START_CODE);
    EXPECT_EQ(packet_fields(c->user_token, c->sequence, c->payload_length,
                            flink_packet_channel(c->stream_flags),
                            flink_packet_stream(c->stream_flags),
                            flink_packet_first(c->stream_flags), flink_packet_last(c->stream_flags),
                            c->stream_serial)
                  .toStdString(),
              row.fields)
        << "client";

    wire::packet_header s;
    // Fatal, because the rest of the test writes from the fields read into s.
    ASSERT_TRUE(wire::read_packet_header(bytes.constData(), bytes.size(), &s));
    EXPECT_EQ(packet_fields(s.user_token, s.sequence, s.payload_length, s.channel, s.stream,
                            s.first, s.last, s.stream_serial)
                  .toStdString(),
              row.fields)
        << "stand-in";

    // Both write the fields back to the same bytes.
    const QByteArray expected = written_form(bytes).toHex(' ');
    // Reading and writing back must give the row's header with its reserved bytes zero. This also
    // catches a field that the text comparison would miss, such as the start code.
    EXPECT_EQ(wire::write_packet_header(s).toHex(' '), expected) << "stand-in";
    flink_stream_header w;
    // The reserved bytes are not set below, so without this they would hold whatever was on the
    // stack and the byte comparison would fail at random.
    memset(&w, 0, sizeof(w));
    w.start_code = FLINK_STREAM_START_CODE;
    w.user_token = s.user_token;
    w.sequence = s.sequence;
    w.payload_length = s.payload_length;
    // Packs the four parts again with the client's own function. For WholeFrame that is 5 + (1 <<
    // 9) + (1 << 14) + (1 << 15) = 0xc205, the bytes 05 c2.
    w.stream_flags = flink_make_stream_flags(s.channel, s.stream, s.first, s.last);
    w.stream_serial = s.stream_serial;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&w), sizeof(w)).toHex(' '), expected)
        << "client";
    EXPECT_EQ(wire::stream_flags(s.channel, s.stream, s.first, s.last), c->stream_flags);
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamWirePacket, ::testing::ValuesIn(kPackets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StreamWirePacketBody, StandInPutsThePayloadBehindItsLength)
{
    // The member first is not set below and has to start as false: the expected flags 01 84 are
    // 0x8401, which is last, stream 2 and channel 1 with bit 14 clear.
    wire::packet_header h;
    h.user_token = 9;
    h.sequence = 0x0201;
    h.channel = 1;
    h.stream = 2;
    h.last = true;
    h.stream_serial = 3;
    // 999 would be written as e7 03; the expected bytes have 03 00, the size of "abc".
    h.payload_length = 999; // taken from the payload instead
    const QByteArray p = wire::packet(h, "abc", 3);
    EXPECT_EQ(p.toHex(' '),
              QByteArray("53 4b 4c 46 09 00 00 00 01 02 03 00 01 84 00 00 00 00 03 00 00 00 "
                         "61 62 63"));
}

TEST(StreamWirePacketBody, StandInRefusesShortOrForeignHeaders)
{
    wire::packet_header h;
    const QByteArray good = hex(kPackets[0].bytes);
    // The header itself is good, so only the size, one byte short, can be the reason for the
    // refusal.
    EXPECT_FALSE(wire::read_packet_header(good.constData(), 21, &h));
    // Only the first four bytes change, to the start code of a message. This keeps a reader from
    // taking a message for a packet on the same connection.
    const QByteArray message_start = hex("4d 4b 4c 46") + good.mid(4);
    EXPECT_FALSE(wire::read_packet_header(message_start.constData(), 22, &h));
}

// ---- The frame header -------------------------------------------------------

struct frame_row
{
    const char *name;
    // Given by the row and not worked out from the frame type. The same four bytes are two 16-bit
    // sizes for a picture, four single bytes for a sound or one 32-bit count for items.
    wire::frame_header::kind_of kind; // how bytes 24-27 read
    const char *bytes;                // the 36 header bytes
    const char *fields;
};

std::ostream &operator<<(std::ostream &os, const frame_row &r)
{
    return os << r.name;
}

// Holds every reading of a header at once, so that both sides can be told by one function. The
// test fills it by position, so a member moved here must be moved in both lists there too; members
// of like types would otherwise swap silently.
struct frame_fields_in
{
    uint32_t start_code, frame_type, frame_no, time_sec, time_usec, frame_len;
    uint16_t width, height;
    uint8_t audio_format, sample_rate, bitwidth, channels;
    uint32_t item_count;
    uint8_t codec_id;
    // Not a stored flag: each side works it out from the three mark bytes at 29-31.
    bool logo;
    uint32_t timestamp;
    // Not in the header either: each side decides it from the frame type. In the rows types 1, 18
    // and 24 are key frames, while 0, 8, 9, 19, 27 and 32 are not.
    bool key;
};

QString frame_fields(const frame_fields_in &f, wire::frame_header::kind_of kind)
{
    QString kind_text;
    // Only the reading that fits the kind is told. The other two are the same bytes seen
    // differently and mean nothing for this row.
    switch (kind) {
    case wire::frame_header::picture:
        kind_text = QString("picture %1x%2").arg(f.width).arg(f.height);
        break;
    case wire::frame_header::sound:
        kind_text = QString("sound format %1 %2 kHz %3 bits %4 ch")
                        .arg(f.audio_format)
                        .arg(f.sample_rate)
                        .arg(f.bitwidth)
                        .arg(f.channels);
        break;
    case wire::frame_header::items:
        kind_text = QString("items %1").arg(f.item_count);
        break;
    }
    // Each arg() call fills the lowest-numbered places still open, so the chain must follow the
    // numbers. The calls with several strings fill several places at once, and %10 and %11 are
    // read as two-digit places.
    return QString("start %1 type %2 no %3 time %4 s %5 us len %6 %7 codec %8%9 ts %10%11")
        .arg(hex32(f.start_code))
        .arg(f.frame_type)
        .arg(hex32(f.frame_no), hex32(f.time_sec))
        .arg(f.time_usec)
        .arg(hex32(f.frame_len), kind_text)
        .arg(f.codec_id)
        .arg(f.logo ? " logo" : "", hex32(f.timestamp), f.key ? " key" : "");
}

// Offsets: 0 start code, 4 type, 8 number, 12 seconds, 16 microseconds, 20 length, 24 the part
// that depends on the kind, 28 codec, 29 logo mark, 32 timestamp. Numbers have their lowest byte
// first: in the first row 90 d0 03 00 is 0x3d090, or 250000 us, and 80 02 68 01 is 640 by 360.
const frame_row kFrames[] = {
    {"H264KeyPicture", wire::frame_header::picture,
     "00 00 01 ab 01 00 00 00 0d 0c 0b 0a 00 f1 53 65 90 d0 03 00 34 12 00 00 "
     "80 02 68 01 08 00 00 00 44 33 22 11",
     "start 0xab010000 type 1 no 0xa0b0c0d time 0x6553f100 s 250000 us len 0x1234 "
     "picture 640x360 codec 8 ts 0x11223344 key"},
    {"H265PPicture", wire::frame_header::picture,
     "00 00 01 ab 09 00 00 00 02 01 00 00 01 00 00 00 e7 03 00 00 00 00 01 00 "
     "40 01 b4 00 10 00 00 00 00 00 00 80",
     "start 0xab010000 type 9 no 0x102 time 0x1 s 999 us len 0x10000 "
     "picture 320x180 codec 16 ts 0x80000000"},
    {"DeviceKeyType18", wire::frame_header::picture,
     "00 00 01 ab 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 0f 70 08 02 00 00 00 00 00 00 00",
     "start 0xab010000 type 18 no 0x0 time 0x0 s 0 us len 0x0 picture 3840x2160 codec 2 "
     "ts 0x0 key"},
    {"DeviceKeyType24", wire::frame_header::picture,
     "00 00 01 ab 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 08 00 00 00 00 00 00 00",
     "start 0xab010000 type 24 no 0x0 time 0x0 s 0 us len 0x0 picture 0x0 codec 8 ts 0x0 key"},
    {"DeviceType19IsNoKey", wire::frame_header::picture,
     "00 00 01 ab 13 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 08 00 00 00 00 00 00 00",
     "start 0xab010000 type 19 no 0x0 time 0x0 s 0 us len 0x0 picture 0x0 codec 8 ts 0x0"},
    {"LogoPicture", wire::frame_header::picture,
     "00 00 01 ab 01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 10 00 00 00 "
     "80 02 68 01 08 18 47 39 00 00 00 00",
     "start 0xab010000 type 1 no 0x5 time 0x0 s 0 us len 0x10 picture 640x360 codec 8 logo "
     "ts 0x0 key"},
    {"TwoThirdsOfALogoMark", wire::frame_header::picture,
     "00 00 01 ab 09 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 10 00 00 00 "
     "80 02 68 01 08 18 47 00 00 00 00 00",
     "start 0xab010000 type 9 no 0x5 time 0x0 s 0 us len 0x10 picture 640x360 codec 8 ts 0x0"},
    {"UlawSound", wire::frame_header::sound,
     "00 00 01 ab 08 00 00 00 07 00 00 00 00 f1 53 65 40 9c 00 00 40 01 00 00 "
     "02 08 10 01 00 00 00 00 c0 08 00 00",
     "start 0xab010000 type 8 no 0x7 time 0x6553f100 s 40000 us len 0x140 "
     "sound format 2 8 kHz 16 bits 1 ch codec 0 ts 0x8c0"},
    {"AlawSound", wire::frame_header::sound,
     "00 00 01 ab 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 01 00 00 "
     "01 08 10 01 00 00 00 00 40 01 00 00",
     "start 0xab010000 type 8 no 0x0 time 0x0 s 0 us len 0x140 "
     "sound format 1 8 kHz 16 bits 1 ch codec 0 ts 0x140"},
    {"AnalyticsRuleItems", wire::frame_header::items,
     "00 00 01 ab 1b 00 00 00 0a 00 00 00 00 00 00 00 00 00 00 00 58 00 00 00 "
     "03 00 00 00 00 00 00 00 50 46 00 00",
     "start 0xab010000 type 27 no 0xa time 0x0 s 0 us len 0x58 items 3 codec 0 ts 0x4650"},
    {"AnalyticsJson", wire::frame_header::items,
     "00 00 01 ab 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 20 01 00 00 "
     "00 00 00 00 01 00 00 00 a0 8c 00 00",
     "start 0xab010000 type 0 no 0x2 time 0x0 s 0 us len 0x120 items 0 codec 1 ts 0x8ca0"},
    // The metadata frames the RTSP client builds: another start code.
    {"RtspMetadata", wire::frame_header::items,
     "00 00 01 ad 20 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00",
     "start 0xad010000 type 32 no 0x1 time 0x0 s 0 us len 0x4 items 0 codec 0 ts 0x0"},
};

class StreamWireFrame : public ::testing::TestWithParam<frame_row>
{
};

TEST_P(StreamWireFrame, BothSidesReadAndWriteTheHandWrittenHeader)
{
    const frame_row &row = GetParam();
    const QByteArray bytes = hex(row.bytes);
    // As with the packets, both sizes must hold before the bytes are viewed as the struct.
    ASSERT_EQ(bytes.size(), 36);
    ASSERT_EQ(sizeof(kuvo_frame_hdr), 36u);

    // The client reads the header in place.
    const auto *c = reinterpret_cast<const kuvo_frame_hdr *>(bytes.constData());
    // Width and height, the audio members and item_count all come from bytes 24-27. For 80 02 68
    // 01 they read 640 and 360, or 128, 2, 104 and 1, or 0x01680280; frame_fields then picks by
    // the row's kind.
    const frame_fields_in from_client{c->start_code,
                                      c->frame_type,
                                      c->frame_no,
                                      c->time_sec,
                                      c->time_usec,
                                      c->frame_len,
                                      c->width,
                                      c->height,
                                      c->audio.audio_format,
                                      c->audio.sample_rate,
                                      c->audio.bitwidth,
                                      c->audio.channels,
                                      c->item_count,
                                      c->codec_id,
                                      kuvo_is_logo_frame(c),
                                      c->timestamp,
                                      kuvo_is_key_frame(c->frame_type)};
    EXPECT_EQ(frame_fields(from_client, row.kind).toStdString(), row.fields) << "client";

    wire::frame_header s;
    ASSERT_TRUE(wire::read_frame_header(bytes.constData(), bytes.size(), &s));
    const frame_fields_in from_stand_in{s.start_code,
                                        s.frame_type,
                                        s.frame_no,
                                        s.time_sec,
                                        s.time_usec,
                                        s.frame_len,
                                        s.width,
                                        s.height,
                                        s.audio_format,
                                        s.sample_rate,
                                        s.bitwidth,
                                        s.channels,
                                        s.item_count,
                                        s.codec_id,
                                        s.logo,
                                        s.timestamp,
                                        wire::is_key_frame(s.frame_type)};
    EXPECT_EQ(frame_fields(from_stand_in, row.kind).toStdString(), row.fields) << "stand-in";

    // Both write the fields back to the same bytes (a logo mark is all or
    // nothing, so a broken one is written as none).
    QByteArray expected = bytes;
    // TwoThirdsOfALogoMark has 18 47 00 here and is expected back as 00 00 00. In the other rows
    // without a logo these bytes are zero already, so nothing changes.
    if (!s.logo)
        expected[29] = expected[30] = expected[31] = '\0';
    // Has to be set before the write, so that the writer knows which of the three forms to put
    // into bytes 24-27.
    s.kind = row.kind;
    EXPECT_EQ(wire::write_frame_header(s).toHex(' '), expected.toHex(' ')) << "stand-in";

    kuvo_frame_hdr w;
    // Without a logo nothing below sets bytes 29-31, so they must be zero from the start to match
    // the expected bytes.
    memset(&w, 0, sizeof(w));
    w.start_code = s.start_code;
    w.frame_type = s.frame_type;
    w.frame_no = s.frame_no;
    w.time_sec = s.time_sec;
    w.time_usec = s.time_usec;
    w.frame_len = s.frame_len;
    // Only the members of the row's kind are written, which shows that they fill all four bytes on
    // their own. Writing every form would let one cover up a wrong offset in another.
    switch (row.kind) {
    case wire::frame_header::picture:
        w.width = s.width;
        w.height = s.height;
        break;
    case wire::frame_header::sound:
        w.audio.audio_format = s.audio_format;
        w.audio.sample_rate = s.sample_rate;
        w.audio.bitwidth = s.bitwidth;
        w.audio.channels = s.channels;
        break;
    case wire::frame_header::items:
        w.item_count = s.item_count;
        break;
    }
    w.codec_id = s.codec_id;
    // 24, 71 and 57 are the bytes 18 47 39 of the LogoPicture row.
    if (s.logo) {
        w.logo_mark[0] = 24;
        w.logo_mark[1] = 71;
        w.logo_mark[2] = 57;
    }
    w.timestamp = s.timestamp;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&w), sizeof(w)).toHex(' '),
              expected.toHex(' '))
        << "client";
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamWireFrame, ::testing::ValuesIn(kFrames),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StreamWireFrameShort, StandInRefusesFewerThan36Bytes)
{
    const QByteArray bytes = hex(kFrames[0].bytes);
    // Left without a check of its content: only the refusal counts, for a good header that is one
    // byte short.
    wire::frame_header s;
    EXPECT_FALSE(wire::read_frame_header(bytes.constData(), 35, &s));
}

// Stream numbers, masks and command codes the two sides name apart.
TEST(StreamWireCodes, BothSidesGiveTheTablesNumbers)
{
    EXPECT_EQ(wire::stream_main, 0u);
    EXPECT_EQ(wire::stream_sub, 1u);
    EXPECT_EQ(wire::stream_audio, 2u);
    EXPECT_EQ(wire::stream_smart, 3u);
    // The casts let the names from two separate enums be compared as plain numbers.
    EXPECT_EQ(unsigned(FLINK_STREAM_SMART), unsigned(wire::stream_smart));
    EXPECT_EQ(wire::kStreamCount, FLINK_STREAM_COUNT);
    EXPECT_EQ(wire::kMaskNoPlayRight, FLINK_MASK_NO_PLAY_RIGHT);
    const int commands[][2] = {
        {wire::cmd_login, 0},      {wire::cmd_heartbeat, 2},   {wire::cmd_playback, 3},
        {wire::cmd_stop, 4},       {wire::cmd_set_streams, 5}, {wire::cmd_seek, 6},
        {wire::cmd_step, 7},       {wire::cmd_pause, 8},       {wire::cmd_speed, 9},
        {wire::cmd_direction, 10}, {wire::cmd_progress, 11},
    };
    // Matched with the rows above by position, so a new command goes into the same place in both.
    const int client[] = {FLINK_CMD_LOGIN,     FLINK_CMD_HEARTBEAT,   FLINK_CMD_PLAYBACK,
                          FLINK_CMD_STOP,      FLINK_CMD_SET_STREAMS, FLINK_CMD_SEEK,
                          FLINK_CMD_STEP,      FLINK_CMD_PAUSE,       FLINK_CMD_SPEED,
                          FLINK_CMD_DIRECTION, FLINK_CMD_PROGRESS};
    // The count comes from this client list alone, so the table above must have at least as many
    // rows; otherwise the loop would read past its end, and extra rows there would go unchecked.
    for (size_t i = 0; i < sizeof(client) / sizeof(client[0]); ++i) {
        EXPECT_EQ(commands[i][0], commands[i][1]) << "stand-in, row " << i;
        EXPECT_EQ(client[i], commands[i][1]) << "client, row " << i;
    }
}

} // namespace
