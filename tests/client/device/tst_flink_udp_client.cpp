// The UDP transport: one socket per channel, announced in "StreamConfig".
#include "stream_fixture.h"

#include <client/device/flink_live_udp_client.h>
#include <client/device/flink_message.h>
#include <client/device/flink_udp_client.h>

#include <support/test_support.h>

#include <QUdpSocket>

#include <cstring>
#include <memory>

using test_support::wait_until;

using FlinkUdpClient = stream_test;

TEST_F(FlinkUdpClient, DeliversEachChannelFromItsOwnSocket)
{
    recorder_options o = default_options();
    // Keeps a datagram within the usual 1500-byte Ethernet limit, with room for the headers.
    o.fragment_size = 1400;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    flink_live_udp_client live;
    ASSERT_TRUE(live.start(sink.callback(), nullptr, 4));
    // Channel 1 has an empty mask and counts as not requested: the checks below expect no frames,
    // no "StreamConfig" entry and no socket for it.
    live.set_streams({{0, FLINK_MASK_MAIN}, {1, 0}, {2, FLINK_MASK_AUDIO | FLINK_MASK_SUB}}, true);
    // Frame 26 lies past the second key frame, so both channels have delivered more than an
    // opening group of pictures.
    ASSERT_TRUE(wait_until(
        [&] {
            return sink.count([](const got_frame &f) {
                return f.channel == 0 && f.hdr.frame_no >= 26;
            }) > 0 &&
                   sink.count([](const got_frame &f) {
                       return f.channel == 2 && f.stream == FLINK_STREAM_SUB &&
                              f.hdr.frame_no >= 26;
                   }) > 0;
        },
        10000));
    EXPECT_EQ(sink.count([](const got_frame &f) { return f.channel == 1; }), 0u);
    EXPECT_GT(sink.count([](const got_frame &f) {
        return f.channel == 2 && f.stream == FLINK_STREAM_AUDIO;
    }),
              10u);
    // Byte-identical frames: compare the main stream of channel 0.
    for (const got_frame &f : sink.frames()) {
        if (f.channel == 0) {
            // The clip has 50 pictures and repeats, so frame 52 is compared with picture 2.
            // Channel 0 was asked for its main stream alone, which makes the clip the right one
            // for each of its frames.
            const recorder_clip &clip =
                recorder.media().clip(0, recorder_media::MAIN, recorder_media::H264);
            EXPECT_EQ(f.payload, clip.frames[int(f.hdr.frame_no % 50)].data);
        }
    }

    const auto sets = events(FLINK_CMD_SET_STREAMS);
    // Both channels travel in one message, with one array entry per channel.
    ASSERT_EQ(sets.size(), 1u);
    const QJsonObject login = events(FLINK_CMD_LOGIN)[0].message.value("Data").toObject();
    EXPECT_EQ(login.value("TransProtocol").toInt(), 0);
    const QJsonArray config =
        sets[0].message.value("Data").toObject().value("StreamConfig").toArray();
    ASSERT_EQ(config.size(), 2);
    EXPECT_EQ(config[0].toObject().value("Channel").toInt(), 0);
    EXPECT_EQ(config[1].toObject().value("Channel").toInt(), 2);
    // The entry tells the recorder where to send that channel's datagrams, so the port has to be
    // that of a socket already bound; 0 would mean none was.
    for (const QJsonValue &v : config) {
        EXPECT_EQ(v.toObject().value("IPV4").toString(), QString("127.0.0.1"));
        EXPECT_NE(v.toObject().value("Port").toInt(), 0);
    }
    EXPECT_NE(live.client()->stream_connection(0), nullptr);
    EXPECT_EQ(live.client()->stream_connection(1), nullptr);

    // A later set without channel 0 closes its socket.
    live.set_streams({{2, FLINK_MASK_AUDIO}}, true);
    EXPECT_TRUE(wait_until([&] { return live.client()->stream_connection(0) == nullptr; }, 5000));
    EXPECT_NE(live.client()->stream_connection(2), nullptr);
}

TEST_F(FlinkUdpClient, DropsDatagramsThatDoNotBelongOrDoNotAddUp)
{
    ASSERT_TRUE(start_recorder());
    frame_sink sink;
    flink_live_udp_client live;
    ASSERT_TRUE(live.start(sink.callback(), nullptr, 4));
    live.set_streams({{2, FLINK_MASK_AUDIO}}, true);
    // Real frames first: by then the socket is bound and the client holds the session's token,
    // which the packets built below copy.
    ASSERT_TRUE(wait_until([&] { return sink.frames().size() > 2; }, 8000));
    flink_udp_stream_connection *c = live.client()->stream_connection(2);
    ASSERT_NE(c, nullptr);
    QString ip;
    uint16_t port = 0;
    ASSERT_TRUE(c->bound_address(ip, port));

    // Builds an audio packet that is right in token, serial and lengths, so that a datagram
    // differs in just the one point under test. The extra bytes lengthen the datagram but not the
    // length written in its header.
    auto packet = [&](unsigned channel, int extra_bytes) {
        kuvo_frame_hdr frame = {};
        frame.start_code = KUVO_FRAME_STARTCODE;
        frame.frame_type = KUVO_FRAME_AUDIO;
        frame.frame_len = 4;
        flink_stream_header hdr = {};
        hdr.start_code = FLINK_STREAM_START_CODE;
        hdr.user_token = live.client()->user_token();
        // 36 bytes of frame header and 4 of sound make the 40 that the log line names; with five
        // extra bytes the datagram carries 45.
        hdr.payload_length = uint16_t(sizeof(frame) + 4);
        hdr.stream_flags = flink_make_stream_flags(channel, FLINK_STREAM_AUDIO, true, true);
        hdr.stream_serial = 1;
        QByteArray b(reinterpret_cast<const char *>(&hdr), sizeof(hdr));
        b.append(reinterpret_cast<const char *>(&frame), sizeof(frame));
        b.append(QByteArray(4 + extra_bytes, 'x'));
        return b;
    };
    QUdpSocket sender;
    // Three datagrams for channel 2's socket: 21 filler bytes, a sound packet that names channel
    // 3, and one with five bytes too many.
    sender.writeDatagram(QByteArray(21, 'S'), QHostAddress(ip), port);
    sender.writeDatagram(packet(3, 0), QHostAddress(ip), port);
    sender.writeDatagram(packet(2, 5), QHostAddress(ip), port);
    EXPECT_TRUE(wait_until([&] { return log_capture::contains("len 21."); }, 5000));
    EXPECT_TRUE(wait_until(
        [&] { return log_capture::contains("Invalid channel 3, current chn 2."); }, 5000));
    EXPECT_TRUE(
        wait_until([&] { return log_capture::contains("payload_length 40, drop."); }, 5000));
    // The recorder's sound frames are 320 bytes long and the ones built here 4, so a frame of
    // another length or channel would be one that slipped through.
    EXPECT_EQ(
        sink.count([](const got_frame &f) { return f.channel != 2 || f.hdr.frame_len != 320; }),
        0u);
}

TEST_F(FlinkUdpClient, NewTokenAfterAReconnectStartsTheSocketsAfresh)
{
    recorder_options o = default_options();
    o.faults.insert(recorder_fault::peer_close);
    o.close_after_ms = 1500;
    ASSERT_TRUE(start_recorder(o));
    frame_sink sink;
    flink_live_udp_client live;
    ASSERT_TRUE(live.start(sink.callback(), nullptr, 4));
    live.set_streams({{1, FLINK_MASK_AUDIO}}, true);
    // The client has to repeat its stream request on the second session by itself, since the test
    // calls set_streams once. Waiting for that message also ensures that the new token is in place
    // before it is read.
    ASSERT_TRUE(wait_until([&] { return messages_of(2).size() >= 2; }, 10000));
    const uint32_t second_token = live.client()->user_token();
    // Frames of the first session must not count towards the ones awaited next.
    sink.clear();
    ASSERT_TRUE(wait_until([&] { return sink.frames().size() > 5; }, 5000));
    EXPECT_EQ(messages_of(2)[1].command, int(FLINK_CMD_SET_STREAMS));
    // Read as a double because a 32-bit unsigned token can exceed the range of int, where toInt()
    // would return 0; a double holds such values exactly.
    EXPECT_EQ(uint32_t(messages_of(2)[1].message.value("UserToken").toDouble()), second_token);
    // The socket lived on, now checked against the new token from sequence 0.
    EXPECT_FALSE(log_capture::contains("Sequence not continous"));
    EXPECT_FALSE(log_capture::contains("user token not match"));
}
