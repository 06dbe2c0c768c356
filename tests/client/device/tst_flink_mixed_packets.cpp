// Packets of one channel and stream mixed into another's frame, on both
// transports: no delivered frame may hold bytes of another channel or stream,
// nor of a stream set that was stopped.
#include "stream_fixture.h"

#include <client/device/flink_message.h>
#include <client/device/flink_tcp_client.h>
#include <client/device/flink_udp_client.h>

#include <support/test_support.h>

#include <memory>

using test_support::wait_until;

namespace {

struct mixed_case
{
    const char *name;
    int trans_protocol;
    recorder_fault fault;
};

void PrintTo(const mixed_case &c, std::ostream *os)
{
    *os << c.name;
}

std::unique_ptr<flink_client> make_client(int trans_protocol)
{
    if (trans_protocol == flink_client::TRANS_TCP)
        return std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    return std::make_unique<flink_udp_client>(flink_client::STREAM_MODE_LIVE);
}

} // namespace

class FlinkMixedPackets : public stream_test, public ::testing::WithParamInterface<mixed_case>
{
};

// The fault hits frame 10 of each main stream; key frames come every 25.
TEST_P(FlinkMixedPackets, NeverReachAFrame)
{
    const mixed_case &c = GetParam();
    recorder_options o = default_options();
    o.faults.insert(c.fault);
    o.fragment_size = 256; // every picture in several packets
    o.codec = "h264";
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    std::unique_ptr<flink_client> client = make_client(c.trans_protocol);
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(
        flink_request(FLINK_CMD_SET_STREAMS,
                      {{0, FLINK_MASK_MAIN | FLINK_MASK_AUDIO}, {1, FLINK_MASK_MAIN}}, true));
    // Each channel past the key frame that follows the fault. The frames of
    // both channels arrive in bursts, so a total count would be missed.
    const auto past_key_frame = [&](unsigned channel) {
        return sink.count([channel](const got_frame &f) {
            return f.channel == channel && f.stream == FLINK_STREAM_MAIN && f.hdr.frame_no >= 27;
        }) > 0;
    };
    ASSERT_TRUE(wait_until([&] { return past_key_frame(0) && past_key_frame(1); }, 10000))
        << log_capture::lines().mid(0, 40).join("\n").toStdString();

    for (const got_frame &f : sink.frames()) {
        const bool video = f.stream <= FLINK_STREAM_SUB;
        EXPECT_EQ(f.hdr.frame_type == KUVO_FRAME_AUDIO, !video)
            << "channel " << f.channel << " stream " << f.stream << " frame " << f.hdr.frame_no;
        EXPECT_EQ(f.payload, expected_payload(recorder.media(), f, false))
            << "channel " << f.channel << " stream " << f.stream << " frame " << f.hdr.frame_no;
    }
    // The damaged picture is lost, the others before and after it arrive.
    EXPECT_EQ(sink.count([](const got_frame &f) {
        return f.channel == 0 && f.stream == FLINK_STREAM_MAIN && f.hdr.frame_no == 10;
    }),
              0u);
    EXPECT_EQ(sink.count([](const got_frame &f) {
        return f.channel == 0 && f.stream == FLINK_STREAM_MAIN && f.hdr.frame_no == 25;
    }),
              1u);
    EXPECT_EQ(sessions(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlinkMixedPackets,
    ::testing::Values(mixed_case{"TcpSinglePacketOfAnotherChannel", flink_client::TRANS_TCP,
                                 recorder_fault::mixed_single},
                      mixed_case{"TcpFragmentsOfAnotherStream", flink_client::TRANS_TCP,
                                 recorder_fault::mixed_stream},
                      mixed_case{"UdpSinglePacketOfAnotherStream", flink_client::TRANS_UDP,
                                 recorder_fault::mixed_single},
                      mixed_case{"UdpFragmentsOfAnotherStream", flink_client::TRANS_UDP,
                                 recorder_fault::mixed_stream}),
    [](const ::testing::TestParamInfo<mixed_case> &info) { return info.param.name; });

class FlinkStoppedStreams : public stream_test, public ::testing::WithParamInterface<int>
{
};

// A device that goes on sending after Command 4: the connection no longer
// delivers what nobody asks for.
TEST_P(FlinkStoppedStreams, AreNotDeliveredAfterCommandFour)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::ignore_stop);
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    std::unique_ptr<flink_client> client = make_client(GetParam());
    client->set_frame_callback(sink.callback(), nullptr);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{1, FLINK_MASK_AUDIO}}, true));
    ASSERT_TRUE(wait_until([&] { return sink.frames().size() > 5; }, 5000));
    client->post_request(flink_request(FLINK_CMD_STOP));
    ASSERT_TRUE(wait_until([&] { return events(FLINK_CMD_STOP).size() == 1; }, 5000));
    QThread::msleep(200);
    sink.clear();
    QThread::msleep(1000);
    EXPECT_EQ(sink.frames().size(), 0u);
    EXPECT_EQ(sessions(), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, FlinkStoppedStreams,
                         ::testing::Values(int(flink_client::TRANS_TCP),
                                           int(flink_client::TRANS_UDP)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == flink_client::TRANS_TCP ? "Tcp"
                                                                                      : "Udp");
                         });
