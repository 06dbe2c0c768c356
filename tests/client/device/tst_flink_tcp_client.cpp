// Stream packets over the message socket: reassembly into the device's own
// frames, and the checks that drop packets after faults.
#include "stream_fixture.h"

#include <client/device/flink_message.h>
#include <client/device/flink_tcp_client.h>

#include <support/test_support.h>

#include <memory>

using test_support::wait_until;

using FlinkTcpClient = stream_test;

TEST_F(FlinkTcpClient, ReassemblesFramesByteForByte)
{
    recorder_options o = default_options();
    o.fragment_size = 3000; // key frames in many packets, small frames in one
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    // Channel 0 sends its four kinds of stream, channel 1 just its main stream, so video, sound
    // and smart data are mixed on one socket and have to be reassembled separately.
    const unsigned all = FLINK_MASK_MAIN | FLINK_MASK_SUB | FLINK_MASK_AUDIO | FLINK_MASK_SMART;
    client->post_request(
        flink_request(FLINK_CMD_SET_STREAMS, {{0, all}, {1, FLINK_MASK_MAIN}}, true));
    // Waits on channel 1 because it carries the H.265 stream; by its frame 30 there is enough of
    // the other streams for the lower bounds below.
    ASSERT_TRUE(wait_until(
        [&] {
            return sink.count([](const got_frame &f) {
                return f.channel == 1 && f.hdr.frame_no >= 30;
            }) > 0;
        },
        10000));

    int video = 0, keys = 0, audio = 0, rules = 0, json = 0, items = 0;
    for (const got_frame &f : sink.frames()) {
        EXPECT_EQ(f.hdr.start_code, KUVO_FRAME_STARTCODE);
        // Smart frames fall into three groups: rules by frame type, then JSON by codec, and what
        // remains counts as items. They are counted but not compared with the media.
        if (f.stream == FLINK_STREAM_SMART) {
            if (f.hdr.frame_type == KUVO_FRAME_SMART_RULE)
                ++rules;
            else if (f.hdr.codec_id == KUVO_CODEC_SMART_JSON)
                ++json;
            else
                ++items;
            continue;
        }
        // Channel 1 is the H.265 one here and channel 0 H.264; the flag picks the clip to compare
        // with as well as the expected codec.
        const bool hevc = f.channel == 1;
        EXPECT_EQ(f.payload, expected_payload(recorder.media(), f, hevc))
            << "channel " << f.channel << " stream " << f.stream << " frame " << f.hdr.frame_no;
        if (f.stream == FLINK_STREAM_AUDIO) {
            ++audio;
            EXPECT_EQ(f.hdr.audio.audio_format, KUVO_AUDIO_G711A);
            // G.711 takes one byte per sample, so 320 bytes are 320 samples, or 40 ms at 8000
            // samples a second.
            EXPECT_EQ(f.hdr.frame_len, 320u);
        } else {
            ++video;
            keys += kuvo_is_key_frame(f.hdr.frame_type) ? 1 : 0;
            EXPECT_EQ(f.hdr.codec_id, hevc ? KUVO_CODEC_H265 : KUVO_CODEC_H264);
            EXPECT_EQ(f.hdr.width, f.stream == FLINK_STREAM_MAIN ? 640 : 320);
        }
    }
    // Three video streams run side by side, two on channel 0 and one on channel 1. At about thirty
    // pictures each that is some 90, so the bound leaves room for streams that start late.
    EXPECT_GT(video, 60);
    EXPECT_GE(keys, 3);
    EXPECT_GT(audio, 20);
    EXPECT_GT(rules, 0);
    EXPECT_GT(json, 0);
    EXPECT_GT(items, 0);
}

struct gap_case
{
    const char *name;
    recorder_fault fault;
    // Text the log must contain, which shows that the intended check dropped the frames and not
    // some other one.
    const char *message;
};

// Makes failures show the case name instead of the bytes of the struct.
void PrintTo(const gap_case &c, std::ostream *os)
{
    *os << c.name;
}

class FlinkTcpClientGap : public stream_test, public ::testing::WithParamInterface<gap_case>
{
};

// The fault hits frame 10 of the main stream; key frames come every 25.
TEST_P(FlinkTcpClientGap, DropsVideoUntilTheNextKeyFrame)
{
    const gap_case &c = GetParam();
    recorder_options o = default_options();
    o.faults.insert(c.fault);
    // Small packets split larger frames into several, so that losing a first fragment differs from
    // losing a whole frame.
    o.fragment_size = 1024;
    o.codec = "h264";
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(
        flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_MAIN | FLINK_MASK_AUDIO}}, true));
    // Frame 27 is one past the last number compared. Once it is here, 25 and 26 have been
    // delivered or lost for good, and later frames, whose count varies, are filtered out.
    ASSERT_TRUE(wait_until(
        [&] {
            return sink.count([](const got_frame &f) {
                return f.stream == FLINK_STREAM_MAIN && f.hdr.frame_no >= 27;
            }) > 0;
        },
        10000));
    std::vector<uint32_t> main_numbers;
    for (const got_frame &f : sink.frames()) {
        if (f.stream == FLINK_STREAM_MAIN && f.hdr.frame_no < 27)
            main_numbers.push_back(f.hdr.frame_no);
    }
    // Frame 10 is damaged and 11 to 24 depend on it, so the list runs 0 to 9 and continues with
    // key frame 25 and then 26. Comparing whole lists also catches repeated or reordered frames.
    std::vector<uint32_t> expected;
    for (uint32_t n = 0; n < 10; ++n)
        expected.push_back(n);
    expected.push_back(25);
    expected.push_back(26);
    EXPECT_EQ(main_numbers, expected);
    EXPECT_TRUE(log_capture::contains(c.message)) << log_capture::lines().join("\n").toStdString();
    // The frames after the gap are intact and the connection stayed up.
    EXPECT_EQ(sessions(), 1);
    // Sound does not build on earlier frames, so audio frame 11 must have come through exactly
    // once.
    if (c.fault == recorder_fault::frame_gap) {
        // Sound passes a frame-number gap.
        EXPECT_EQ(sink.count([](const got_frame &f) {
            return f.stream == FLINK_STREAM_AUDIO && f.hdr.frame_no == 11;
        }),
                  1u);
    }
}

// The number 9 in the last message is the last good frame before the fault at frame 10. Both
// sequence faults are noticed by the same check and share its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlinkTcpClientGap,
    ::testing::Values(gap_case{"LostFirstFragment", recorder_fault::lose_first_fragment,
                               "Last sequence"},
                      gap_case{"SequenceGap", recorder_fault::seq_gap, "Last sequence"},
                      gap_case{"FrameNumberGap", recorder_fault::frame_gap, "last recv fno[9]"}),
    [](const ::testing::TestParamInfo<gap_case> &info) { return info.param.name; });

TEST_F(FlinkTcpClient, PacketsOfAnotherTokenResetTheConnection)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::wrong_token);
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_AUDIO}}, true));
    // A wrong token ends the connection, unlike a wrong serial, and the client connects again. The
    // fault may strike once more on the new session, hence at least two.
    ASSERT_TRUE(wait_until([&] { return sessions() >= 2; }, 8000));
    EXPECT_TRUE(log_capture::contains("stream_header.user_token"));
    EXPECT_EQ(sink.frames().size(), 0u);
}

TEST_F(FlinkTcpClient, PacketsOfAnotherSerialOrUnrequestedStreamAreDropped)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::wrong_serial);
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_AUDIO}}, true));
    // More than five log lines show packet after packet being dropped while the client stays on
    // the same connection, which the session count of one confirms.
    ASSERT_TRUE(wait_until(
        [&] { return log_capture::count("Invalid stream_serial 2, current stream_serial 1.") > 5; },
        8000));
    EXPECT_EQ(sink.frames().size(), 0u);
    EXPECT_EQ(sessions(), 1);
}
