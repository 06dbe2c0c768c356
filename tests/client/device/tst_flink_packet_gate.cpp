// The stream packet gate from hand-written bytes: each row sets a gate up,
// feeds it packets (22 header bytes, then the payload) and operations, and
// names what each step gives. A packet is "frame C/S no N type T len L data
// HEX" (channel, stream, the frame header's number, type and length, the
// bytes behind it), "fragment", or "drop REASON".
//
// Header bytes used below: 53 4b 4c 46 start code, 07 00 00 00 token 7,
// then the sequence, the payload length, the flags (bits 0-8 channel, 9-13
// stream, 14 first, 15 last), four reserved bytes, the serial (01 00 after
// one "serial" step) and two reserved bytes. A frame header: 00 00 01 ab,
// type (01 I, 09 P, 08 audio), number, two time fields, frame_len, 12 more.
#include <client/device/flink_packet_gate.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

const char *reason_name(flink_drop_reason r)
{
    switch (r) {
    case flink_drop_reason::none:
        return "none";
    case flink_drop_reason::channel:
        return "channel";
    case flink_drop_reason::serial:
        return "serial";
    case flink_drop_reason::out_of_range:
        return "out_of_range";
    case flink_drop_reason::unrequested:
        return "unrequested";
    case flink_drop_reason::sequence:
        return "sequence";
    case flink_drop_reason::other_stream:
        return "other_stream";
    case flink_drop_reason::short_first:
        return "short_first";
    case flink_drop_reason::frame_start:
        return "frame_start";
    case flink_drop_reason::frame_number:
        return "frame_number";
    case flink_drop_reason::frame_length:
        return "frame_length";
    case flink_drop_reason::reassembly:
        return "reassembly";
    }
    return "?";
}

QString told(const flink_gate_result &r)
{
    switch (r.verdict) {
    case flink_gate_verdict::fragment:
        return "fragment";
    case flink_gate_verdict::dropped:
        return QString("drop ") + reason_name(r.reason);
    case flink_gate_verdict::frame:
        break;
    }
    const QByteArray data(reinterpret_cast<const char *>(kuvo_frame_payload(r.frame)),
                          int(r.frame->frame_len));
    return QString("frame %1/%2 no %3 type %4 len %5 data %6")
        .arg(r.channel)
        .arg(unsigned(r.stream))
        .arg(r.frame->frame_no)
        .arg(r.frame->frame_type)
        .arg(r.frame->frame_len)
        .arg(QString::fromLatin1(data.toHex()));
}

// One step: a packet's bytes, or an operation on the gate ("serial": the
// next stream set; "mask C M": channel C asks for mask M; "stop"; "restart
// C"), whose expectation is empty.
struct step
{
    const char *input;
    const char *expect;
};

struct gate_row
{
    const char *name;
    flink_gate_scope scope;
    unsigned channels;
    std::vector<step> steps;
};

std::ostream &operator<<(std::ostream &os, const gate_row &r)
{
    return os << r.name;
}

// Applies an operation; false for a packet.
bool operate(flink_packet_gate &gate, const QString &input)
{
    const QStringList words = input.split(' ');
    if (words[0] == "serial")
        gate.next_serial();
    else if (words[0] == "mask")
        gate.set_stream_mask(words[1].toUInt(), words[2].toUInt(nullptr, 0));
    else if (words[0] == "stop")
        gate.stop_streams();
    else if (words[0] == "restart")
        gate.restart(words[1].toUInt());
    else
        return false;
    return true;
}

// Every row's gate starts with serial 1 and channel 0 asking for main and
// audio (and channel 1 for main where it has two).
const std::vector<step> kSetup = {{"serial", ""}, {"mask 0 0x5", ""}, {"mask 1 0x1", ""}};

// Frame payloads. I frame 1 with "abcd"; P frame 2 with "ef"; P frame 3.
#define I1_ABCD                                                                                    \
    "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00 61 62 63 64"
#define P2_EF                                                                                      \
    "00 00 01 ab 09 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00 65 66"
#define P3_EF                                                                                      \
    "00 00 01 ab 09 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00 65 66"
// P frame 5: a gap after frame 2.
#define P5_EF                                                                                      \
    "00 00 01 ab 09 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00 65 66"
// Audio frame 9 with "zz".
#define A9_ZZ                                                                                      \
    "00 00 01 ab 08 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00 7a 7a"
// The first 36 bytes of I frame 1 with 6 payload bytes: "abcdef" follows in
// later fragments.
#define I1_HEAD6                                                                                   \
    "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 06 00 00 00"                      \
    " 00 00 00 00 00 00 00 00 00 00 00 00"

// Headers: token 7, serial 1. Lengths: 28 00 = 40 (I1_ABCD), 26 00 = 38
// (two payload bytes), 24 00 = 36 (a frame header alone).
#define H(seq, len, flags)                                                                         \
    "53 4b 4c 46 07 00 00 00 " seq " " len " " flags " 00 00 00 00 01 00 00 00 "

const gate_row kRows[] = {
    {"WholeFrameIsOut",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"}}},
    {"FragmentsAreJoined",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "04 00", "00 00") "61 62 63 64", "fragment"},
      {H("03 00", "02 00", "00 80") "65 66", "frame 0/0 no 1 type 1 len 6 data 616263646566"}}},
    // Serial 0 while the gate is at 1.
    {"OldSerialIsDropped",
     flink_gate_scope::connection,
     2,
     {{"53 4b 4c 46 07 00 00 00 01 00 28 00 00 c0 00 00 00 00 00 00 00 00" I1_ABCD,
       "drop serial"}}},
    {"NextSerialDropsTheOldOne",
     flink_gate_scope::connection,
     2,
     {{"serial", ""}, {H("01 00", "28 00", "00 c0") I1_ABCD, "drop serial"}}},
    // 02 c0: channel 2 of a gate of two.
    {"ChannelBeyondTheConnection",
     flink_gate_scope::connection,
     2,
     {{"mask 2 0x1", ""}, {H("01 00", "28 00", "02 c0") I1_ABCD, "drop out_of_range"}}},
    // 00 c8: stream 4.
    {"StreamBeyondTheFour",
     flink_gate_scope::connection,
     2,
     {{"mask 0 0xff", ""}, {H("01 00", "28 00", "00 c8") I1_ABCD, "drop out_of_range"}}},
    // 00 c2: the sub stream, not asked for on channel 0.
    {"UnrequestedStream",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c2") I1_ABCD, "drop unrequested"}}},
    {"MaskOfItsOwnChannel",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "26 00", "01 c4") A9_ZZ, "drop unrequested"},
      {H("02 00", "26 00", "00 c4") A9_ZZ, "frame 0/2 no 9 type 8 len 2 data 7a7a"}}},
    {"StoppedStreamsAreDropped",
     flink_gate_scope::connection,
     2,
     {{"stop", ""}, {H("01 00", "28 00", "00 c0") I1_ABCD, "drop unrequested"}}},
    {"StopDropsTheHalfBuiltFrame",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {"stop", ""},
      {"mask 0 0x5", ""},
      {H("02 00", "06 00", "00 80") "61 62 63 64 65 66", "drop reassembly"}}},
    {"FragmentAfterAGap",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("03 00", "06 00", "00 80") "61 62 63 64 65 66", "drop sequence"}}},
    {"SequenceWrapsAt65536",
     flink_gate_scope::connection,
     2,
     {{H("ff ff", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("00 00", "06 00", "00 80") "61 62 63 64 65 66",
       "frame 0/0 no 1 type 1 len 6 data 616263646566"}}},
    // 00 84: the last fragment, of the audio stream.
    {"FragmentOfAnotherStream",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "06 00", "00 84") "61 62 63 64 65 66", "drop other_stream"}}},
    // 01 80: the last fragment, of channel 1's main stream.
    {"FragmentOfAnotherChannel",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "06 00", "01 80") "61 62 63 64 65 66", "drop other_stream"}}},
    {"FragmentWithoutAFirst",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "06 00", "00 80") "61 62 63 64 65 66", "drop reassembly"}}},
    // 20 00: 32 bytes, less than a frame header.
    {"FirstTooShortForTheFrameHeader",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "20 00", "00 c0") "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
                                    "00 04 00 00 00 00 00 00 00 00 00 00 00",
       "drop short_first"}}},
    {"FirstWithoutTheFrameStartCode",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") "00 00 01 ac 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
                                    "00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 61 62 "
                                    "63 64",
       "drop frame_start"}}},
    {"VideoInOrderPasses",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"},
      {H("02 00", "26 00", "00 c0") P2_EF, "frame 0/0 no 2 type 9 len 2 data 6566"},
      {H("03 00", "26 00", "00 c0") P3_EF, "frame 0/0 no 3 type 9 len 2 data 6566"}}},
    {"VideoAfterAGapWaitsForAKeyFrame",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"},
      {H("02 00", "26 00", "00 c0") P5_EF, "drop frame_number"},
      {H("03 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"}}},
    // Frame 2 follows channel 0's frame 1, not channel 1's nothing.
    {"FrameNumbersArePerChannel",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"},
      {H("02 00", "26 00", "01 c0") P2_EF, "drop frame_number"}}},
    {"AudioSkipsNumbersFreely",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "26 00", "00 c4") A9_ZZ, "frame 0/2 no 9 type 8 len 2 data 7a7a"},
      {H("02 00", "26 00", "00 c4") A9_ZZ, "frame 0/2 no 9 type 8 len 2 data 7a7a"}}},
    // Frame 2 as a first fragment after frame 1: numbers count per frame.
    {"FragmentedFrameCountsOnce",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"},
      {H("02 00", "25 00", "00 40") "00 00 01 ab 09 00 00 00 02 00 00 00 00 00 00 00 00 00 00 "
                                    "00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 65",
       "fragment"},
      {H("03 00", "01 00", "00 80") "66", "frame 0/0 no 2 type 9 len 2 data 6566"},
      {H("04 00", "26 00", "00 c0") P3_EF, "frame 0/0 no 3 type 9 len 2 data 6566"}}},
    // frame_len 4 in a packet with 2 payload bytes; the next fragment
    // follows it (it is remembered) but finds no frame to join.
    {"WholeFrameOfTheWrongLength",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "26 00", "00 c0") "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
                                    "00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 61 62",
       "drop frame_length"},
      {H("02 00", "02 00", "00 80") "63 64", "drop reassembly"}}},
    {"WrongLengthWholeFrameEndsTheHalfBuiltOne",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "26 00", "00 c0") "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
                                    "00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 61 62",
       "drop frame_length"},
      {H("03 00", "06 00", "00 80") "61 62 63 64 65 66", "drop reassembly"}}},
    {"WholeFrameEndsTheHalfBuiltOne",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "28 00", "00 c0") I1_ABCD, "frame 0/0 no 1 type 1 len 4 data 61626364"},
      {H("03 00", "06 00", "00 80") "61 62 63 64 65 66", "drop reassembly"}}},
    {"LastFragmentShortOfTheFrame",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "05 00", "00 80") "61 62 63 64 65", "drop reassembly"}}},
    {"FragmentsBeyondTheFrame",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "07 00", "00 80") "61 62 63 64 65 66 67", "drop reassembly"}}},
    // The refused fragment leaves nothing behind for its resent copy to
    // finish.
    {"FragmentAfterARefusedOneFindsNoFrame",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "07 00", "00 80") "61 62 63 64 65 66 67", "drop reassembly"},
      {H("02 00", "06 00", "00 80") "61 62 63 64 65 66", "drop reassembly"}}},
    // A frame out is finished: a later fragment does not extend it, even
    // where the buffer, grown for a larger frame, has room.
    {"FinishedFrameTakesNoMoreFragments",
     flink_gate_scope::connection,
     2,
     {{H("01 00", "24 00", "00 40") I1_HEAD6, "fragment"},
      {H("02 00", "06 00", "00 80") "61 62 63 64 65 66",
       "frame 0/0 no 1 type 1 len 6 data 616263646566"},
      {H("03 00", "25 00", "00 40") "00 00 01 ab 09 00 00 00 02 00 00 00 00 00 00 00 00 00 00 "
                                    "00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 65",
       "fragment"},
      {H("04 00", "01 00", "00 80") "66", "frame 0/0 no 2 type 9 len 2 data 6566"},
      {H("05 00", "02 00", "00 00") "67 68", "drop reassembly"}}},
    // A one-channel gate (channel 2 after its restart) takes every stream.
    {"OneChannelTakesItsChannel",
     flink_gate_scope::one_channel,
     1,
     {{"restart 2", ""},
      {"mask 2 0xffffffff", ""},
      {H("01 00", "28 00", "02 c0") I1_ABCD, "frame 2/0 no 1 type 1 len 4 data 61626364"},
      {H("02 00", "28 00", "02 c6") I1_ABCD, "frame 2/3 no 1 type 1 len 4 data 61626364"}}},
    {"OneChannelDropsOthers",
     flink_gate_scope::one_channel,
     1,
     {{"restart 2", ""},
      {"mask 2 0xffffffff", ""},
      {H("01 00", "28 00", "03 c0") I1_ABCD, "drop channel"},
      {H("02 00", "28 00", "00 c0") I1_ABCD, "drop channel"}}},
    // Its first fragment after a restart may follow sequence 0 of its channel.
    {"RestartExpectsItsChannel",
     flink_gate_scope::one_channel,
     1,
     {{"restart 2", ""},
      {"mask 2 0xffffffff", ""},
      {H("01 00", "06 00", "02 80") "61 62 63 64 65 66", "drop reassembly"}}},
    {"RestartForgetsFrameNumbers",
     flink_gate_scope::one_channel,
     1,
     {{"restart 2", ""},
      {"mask 2 0xffffffff", ""},
      {H("01 00", "26 00", "02 c0") P2_EF, "drop frame_number"},
      {H("02 00", "28 00", "02 c0") I1_ABCD, "frame 2/0 no 1 type 1 len 4 data 61626364"},
      {"restart 2", ""},
      {H("03 00", "26 00", "02 c0") P2_EF, "drop frame_number"}}},
    {"RestartDropsTheHalfBuiltFrame",
     flink_gate_scope::one_channel,
     1,
     {{"restart 2", ""},
      {"mask 2 0xffffffff", ""},
      {H("05 00", "24 00", "02 40") I1_HEAD6, "fragment"},
      {"restart 2", ""},
      {H("01 00", "06 00", "02 80") "61 62 63 64 65 66", "drop reassembly"}}},
};

class FlinkPacketGate : public ::testing::TestWithParam<gate_row>
{
};

TEST_P(FlinkPacketGate, TakesDropsOrJoins)
{
    const gate_row &row = GetParam();
    flink_packet_gate gate(row.scope, row.channels);
    std::vector<step> steps = kSetup;
    steps.insert(steps.end(), row.steps.begin(), row.steps.end());
    int index = 0;
    for (const step &s : steps) {
        ++index;
        if (operate(gate, QString::fromLatin1(s.input)))
            continue;
        const QByteArray bytes = hex(s.input);
        ASSERT_GE(bytes.size(), int(FLINK_STREAM_HDR_SIZE)) << "step " << index;
        flink_stream_header hdr;
        memcpy(&hdr, bytes.constData(), FLINK_STREAM_HDR_SIZE);
        ASSERT_EQ(bytes.size(), int(FLINK_STREAM_HDR_SIZE + hdr.payload_length))
            << "step " << index << ": the row's payload length";
        const auto *payload =
            reinterpret_cast<const uint8_t *>(bytes.constData()) + FLINK_STREAM_HDR_SIZE;
        EXPECT_EQ(told(gate.pass(hdr, payload)).toStdString(), s.expect) << "step " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FlinkPacketGate, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Packets in a receive buffer -------------------------------------------

// A buffer of packets as the message socket reads them, walked as its
// receiver does: each step one packet or a frame joined where it lies, told
// as above with the bytes it took. A packet of another token ends the walk
// ("token"), as it ends the connection, and so does a packet without the
// start code ("start code").
struct buffer_row
{
    const char *name;
    const char *bytes;
    const char *told; // the steps, one per line
};

std::ostream &operator<<(std::ostream &os, const buffer_row &r)
{
    return os << r.name;
}

QString walk(const QByteArray &in)
{
    flink_packet_gate gate(flink_gate_scope::connection, 2);
    gate.next_serial();
    gate.set_stream_mask(0, FLINK_MASK_MAIN | FLINK_MASK_AUDIO);
    gate.set_stream_mask(1, FLINK_MASK_MAIN);
    QByteArray buffer = in;
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    const uint32_t size = uint32_t(buffer.size());
    QStringList out;
    uint32_t pos = 0;
    while (size - pos >= FLINK_STREAM_HDR_SIZE) {
        flink_stream_header hdr;
        memcpy(&hdr, data + pos, FLINK_STREAM_HDR_SIZE);
        if (hdr.start_code != FLINK_STREAM_START_CODE) {
            out << "start code";
            break;
        }
        if (hdr.user_token != 7) {
            out << "token";
            break;
        }
        if (size - pos < FLINK_STREAM_HDR_SIZE + hdr.payload_length)
            break;
        uint32_t used = 0;
        const flink_gate_result r = gate.pass_in_place(data + pos, size - pos, 7, used);
        out << told(r) + QString(" used %1").arg(used);
        pos += used;
    }
    return out.join('\n');
}

// Fragments of I frame 1 with "abcdef": the first (58 bytes), "abcd" (26),
// "ef" (24).
#define F1 H("01 00", "24 00", "00 40") I1_HEAD6
#define F2 H("02 00", "04 00", "00 00") "61 62 63 64"
#define F3 H("03 00", "02 00", "00 80") "65 66"
#define JOINED "frame 0/0 no 1 type 1 len 6 data 616263646566"

const buffer_row kBuffers[] = {
    {"WholeFrameJoinedWhereItLies", F1 F2 F3, JOINED " used 108"},
    {"FrameNotYetCompleteGoesPacketByPacket", F1 F2, "fragment used 58\nfragment used 26"},
    {"JoinedFrameCountsForTheNextNumber", F1 F2 F3 H("04 00", "26 00", "00 c0") P2_EF,
     JOINED " used 108\nframe 0/0 no 2 type 9 len 2 data 6566 used 60"},
    // The next fragment must follow the joined frame's last packet.
    {"JoinedFrameIsTheLastPacketTaken", F1 F2 F3 H("04 00", "02 00", "00 80") "65 66",
     JOINED " used 108\ndrop reassembly used 24"},
    // Each packet that may not be joined: the walk goes packet by packet
    // and finds what the packet path finds.
    {"LaterPacketOfAnotherToken",
     F1 "53 4b 4c 46 08 00 00 00 02 00 04 00 00 00 00 00 00 00 01 00 00 00 61 62 63 64" F3,
     "fragment used 58\ntoken"},
    {"LaterPacketWithoutTheStartCode",
     F1 "53 4b 4c 47 07 00 00 00 02 00 04 00 00 00 00 00 00 00 01 00 00 00 61 62 63 64" F3,
     "fragment used 58\nstart code"},
    {"LaterPacketOfAnotherSerial",
     F1 "53 4b 4c 46 07 00 00 00 02 00 04 00 00 00 00 00 00 00 02 00 00 00 61 62 63 64" F3,
     "fragment used 58\ndrop serial used 26\ndrop sequence used 24"},
    {"LaterPacketIsAFirst", F1 H("02 00", "28 00", "00 c0") I1_ABCD F3,
     "fragment used 58\nframe 0/0 no 1 type 1 len 4 data 61626364 used 62\n"
     "drop reassembly used 24"},
    // A first packet short of a frame header, which would fill the frame.
    {"LaterPacketIsAShortFirst", F1 H("02 00", "06 00", "00 c0") "61 62 63 64 65 66",
     "fragment used 58\ndrop short_first used 28"},
    {"LaterPacketOfAnotherChannel", F1 H("02 00", "04 00", "01 00") "61 62 63 64" F3,
     "fragment used 58\ndrop other_stream used 26\ndrop sequence used 24"},
    {"LaterPacketOfAnotherStream", F1 H("02 00", "04 00", "00 04") "61 62 63 64" F3,
     "fragment used 58\ndrop other_stream used 26\ndrop sequence used 24"},
    {"LaterPacketOutOfSequence", F1 H("03 00", "04 00", "00 00") "61 62 63 64" F3,
     "fragment used 58\ndrop sequence used 26\ndrop sequence used 24"},
    {"LaterPacketEmpty",
     F1 H("02 00", "00 00", "00 00")
         H("03 00", "04 00", "00 00") "61 62 63 64" H("04 00", "02 00", "00 80") "65 66",
     "fragment used 58\ndrop reassembly used 22\ndrop sequence used 26\ndrop sequence used 24"},
    {"LaterPacketNotYetArrived", F1 F2 H("03 00", "02 00", "00 80") "65",
     "fragment used 58\nfragment used 26"},
    {"LaterPacketsBeyondTheFrame", F1 F2 H("03 00", "03 00", "00 80") "65 66 67",
     "fragment used 58\nfragment used 26\ndrop reassembly used 25"},
    // The last fragment comes before frame_len is filled.
    {"LastPacketShortOfTheFrame", F1 F2 H("03 00", "01 00", "00 80") "65",
     "fragment used 58\nfragment used 26\ndrop reassembly used 23"},
    // The frame is filled but its last packet has no last flag.
    {"FrameFilledWithoutALastFlag", F1 F2 H("03 00", "02 00", "00 00") "65 66",
     "fragment used 58\nfragment used 26\nfragment used 24"},
    // frame_len 8 MiB + 1: above what the buffer takes.
    {"FrameAboveTheLimit",
     H("01 00", "24 00", "00 40") "00 00 01 ab 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 "
                                  "00 01 00 80 00 00 00 00 00 00 00 00 00 00 00 00 00" F2,
     "drop reassembly used 58\ndrop sequence used 26"},
    {"JoinedFrameEndsTheHalfBuiltOne",
     F1 H("02 00", "24 00", "00 40") I1_HEAD6 H("03 00", "04 00", "00 00") "61 62 63 64" H(
         "04 00", "02 00", "00 80") "65 66" H("05 00", "06 00", "00 80") "61 62 63 64 65 66",
     "fragment used 58\n" JOINED " used 108\ndrop reassembly used 28"},
    {"FirstPacketDroppedIsNotJoined", H("01 00", "24 00", "00 42") I1_HEAD6 F2 F3,
     "drop unrequested used 58\ndrop sequence used 26\ndrop sequence used 24"},
};

class FlinkPacketGateBuffer : public ::testing::TestWithParam<buffer_row>
{
};

TEST_P(FlinkPacketGateBuffer, JoinsOnlyWhatThePacketPathWouldDeliver)
{
    const buffer_row &row = GetParam();
    EXPECT_EQ(walk(hex(row.bytes)).toStdString(), row.told);
}

INSTANTIATE_TEST_SUITE_P(Rows, FlinkPacketGateBuffer, ::testing::ValuesIn(kBuffers),
                         [](const auto &info) { return std::string(info.param.name); });

// Too long to write by hand: a frame 8 MiB + 1 long in 65000-byte
// fragments, all in the buffer, is refused where it lies as the reassembly
// buffer refuses it.
TEST(FlinkPacketGateLimits, FrameAboveTheLimitIsNotJoined)
{
    const uint32_t frame_len = flink_frame_buffer::kMaxFrameLen + 1;
    QByteArray frame(int(KUVO_FRAME_HDR_SIZE + frame_len), 'x');
    kuvo_frame_hdr fh = {};
    fh.start_code = KUVO_FRAME_STARTCODE;
    fh.frame_type = KUVO_FRAME_I;
    fh.frame_no = 1;
    fh.frame_len = frame_len;
    memcpy(frame.data(), &fh, sizeof(fh));
    QByteArray buffer;
    uint16_t sequence = 1;
    for (int at = 0; at < frame.size(); at += 65000, ++sequence) {
        const int len = qMin(65000, frame.size() - at);
        flink_stream_header h = {};
        h.start_code = FLINK_STREAM_START_CODE;
        h.user_token = 7;
        h.sequence = sequence;
        h.payload_length = uint16_t(len);
        h.stream_flags =
            flink_make_stream_flags(0, FLINK_STREAM_MAIN, at == 0, at + len == frame.size());
        h.stream_serial = 1;
        buffer.append(reinterpret_cast<const char *>(&h), sizeof(h));
        buffer.append(frame.mid(at, len));
    }
    const QStringList steps = walk(buffer).split('\n');
    ASSERT_FALSE(steps.isEmpty());
    // A frame's bytes would fill the screen: the steps' first words only.
    QStringList heads;
    for (const QString &step : steps)
        heads << step.left(40);
    EXPECT_EQ(heads.first().toStdString(), "drop reassembly used 65022");
    EXPECT_TRUE(heads.filter(QRegularExpression("^frame ")).isEmpty())
        << heads.join('\n').toStdString();
}

} // namespace
