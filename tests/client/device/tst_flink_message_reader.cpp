// The message framing as the client reads it, from hand-written bytes: 4d 4b
// 4c 46 start code, the length (little-endian: the text's bytes and its
// NUL), the text, the NUL.
#include <client/device/flink_message.h>
#include <client/device/flink_message_reader.h>

#include <QByteArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

const char *status_name(flink_message_status s)
{
    switch (s) {
    case flink_message_status::incomplete:
        return "incomplete";
    case flink_message_status::too_long:
        return "too_long";
    case flink_message_status::not_json:
        return "not_json";
    case flink_message_status::read:
        return "read";
    }
    return "?";
}

struct reader_row
{
    const char *name;
    const char *bytes;
    // "STATUS used N[ no-nul][ OBJECT]", the object as compact JSON.
    const char *told;
};

std::ostream &operator<<(std::ostream &os, const reader_row &r)
{
    return os << r.name;
}

std::string told(const flink_message_read &m)
{
    QByteArray out = QByteArray(status_name(m.status)) + " used " + QByteArray::number(m.used);
    if (m.missing_nul)
        out += " no-nul";
    if (m.status == flink_message_status::too_long)
        out += " length " + QByteArray::number(m.length);
    if (m.status == flink_message_status::read)
        out += " " + QJsonDocument(m.object).toJson(QJsonDocument::Compact);
    return out.toStdString();
}

const reader_row kRows[] = {
    {"HalfAHeader", "4d 4b 4c 46 03 00", "incomplete used 0"},
    {"TextStillComing", "4d 4b 4c 46 03 00 00 00 7b 7d", "incomplete used 0"},
    {"Object", "4d 4b 4c 46 09 00 00 00 7b 22 61 22 3a 31 32 7d 00", "read used 17 {\"a\":12}"},
    // Only the message's own bytes are taken; the next one's stay.
    {"NextMessageBehind", "4d 4b 4c 46 03 00 00 00 7b 7d 00 4d 4b 4c 46", "read used 11 {}"},
    // 03 00 00 00 read the wrong way round is 0x03000000, above the limit.
    {"LengthIsLittleEndian", "4d 4b 4c 46 00 00 00 03 7b 7d 00", "too_long used 0 length 50331648"},
    {"LongestLengthWaits", "4d 4b 4c 46 00 80 00 00 7b 7d", "incomplete used 0"},
    {"OneOverTheLongestRefusedAtTheHeader", "4d 4b 4c 46 01 80 00 00",
     "too_long used 0 length 32769"},
    {"ZeroLength", "4d 4b 4c 46 00 00 00 00", "not_json used 8"},
    // Without its NUL the last byte is not text: "{}x" reads as "{}".
    {"NoNulLosesTheLastByte", "4d 4b 4c 46 03 00 00 00 7b 7d 78", "read used 11 no-nul {}"},
    {"NoNulCutsTheObject", "4d 4b 4c 46 02 00 00 00 7b 7d", "not_json used 10 no-nul"},
    {"TextEndsAtItsFirstNul", "4d 4b 4c 46 06 00 00 00 7b 7d 00 78 79 00", "read used 14 {}"},
    {"ArrayIsNoMessage", "4d 4b 4c 46 03 00 00 00 5b 5d 00", "not_json used 11"},
    {"BrokenText", "4d 4b 4c 46 03 00 00 00 7b 7b 00", "not_json used 11"},
};

class FlinkMessageReader : public ::testing::TestWithParam<reader_row>
{
};

TEST_P(FlinkMessageReader, WaitsRefusesOrReads)
{
    const reader_row &row = GetParam();
    const QByteArray bytes = hex(row.bytes);
    EXPECT_EQ(told(flink_read_message(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                      uint32_t(bytes.size()))),
              row.told);
}

INSTANTIATE_TEST_SUITE_P(Rows, FlinkMessageReader, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FlinkMessageReaderLimits, ReadsTheLongestMessageTheBuilderMakes)
{
    // 32767 bytes of text and its NUL.
    const QByteArray text = "{}" + QByteArray(32765, ' ');
    const QByteArray bytes = flink_build_message(text);
    ASSERT_EQ(bytes.left(8).toHex(' '), QByteArray("4d 4b 4c 46 00 80 00 00"));
    const flink_message_read m = flink_read_message(
        reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
    EXPECT_EQ(told(m), "read used 32776 {}");
}

} // namespace
