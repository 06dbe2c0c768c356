// The stand-in's combined recording stream: every recorder frame of the
// range in payload type 110 pieces, the replay requests that steer it and
// the recording switches the export tests use.
#include "rtsp_peer.h"

#include "support/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Replays recorded ranges over one combined RTSP track and checks which frames arrive, in what
// order and with which header fields. The path built here takes a start in epoch milliseconds and
// a length in seconds; client.start() opens it with the onvif-replay Require, and read_until()
// gathers packets until comb_frames() holds enough or time runs out. "Rate-Control: no" asks for
// the range at full speed, while the tests without it expect the recording's own pace. Expected
// counts rest on 25 pictures and 25 sound frames a second. A read_until() whose condition is
// always false serves as a timed read.
QByteArray recording_path(int channel, qint64 start_ms, int seconds)
{
    return "/recording_comb?ch=" + QByteArray::number(channel) +
           "&stream=0&start=" + local_time_text(start_ms) +
           "&stop=" + local_time_text(start_ms + seconds * 1000) +
           "&rec_inquiry_type=3&playback_mode=1";
}

const QList<QByteArray> kReplay{"Require: onvif-replay"};

// Works on a copy, so the shared Require list stays as it is; the extra headers follow it.
QList<QByteArray> play_headers(const QList<QByteArray> &extra)
{
    QList<QByteArray> h = kReplay;
    h << extra;
    return h;
}

// Range headers carry UTC with milliseconds, unlike the URL, whose times come from
// local_time_text(). Epoch 0 becomes 19700101T000000.000Z.
QByteArray clock_of(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyyMMddTHHmmss.zzzZ").toLatin1();
}

int count_if(const QVector<comb_frame> &frames, const std::function<bool(const comb_frame &)> &f)
{
    return int(std::count_if(frames.begin(), frames.end(), f));
}

// Type 8 is sound. Everything else counts as video, logo frames included, which the LogoFrames
// case relies on.
bool is_video(const comb_frame &f)
{
    return f.frame_type() != 8;
}

TEST(RecorderRtspRecording, DescribeOffersOneCombinedTrack)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url(recording_path(2, test_range_start(), 10));
    const rtsp_reply r = client.request("DESCRIBE", url, kReplay);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/sdp");
    EXPECT_TRUE(r.body.contains("\r\nm=video 0 RTP/AVP 110\r\n"));
    EXPECT_TRUE(r.body.contains("\r\na=rtpmap:110 KuvoComb/90000\r\n"));
    // The control address is absolute and repeats the whole query, so a SETUP on it still names
    // the channel and the range.
    EXPECT_TRUE(r.body.contains("\r\na=control:" + url + "/trackID=0\r\n"));
    EXPECT_EQ(r.body.count("\r\nm="), 1);
}

// A whole short range as fast as TCP takes: every frame of the range, in
// pieces that join to the recorder's frames, numbered and timed in order.
TEST(RecorderRtspRecording, FastPlayDeliversTheWholeRangeOnce)
{
    const QTemporaryDir scratch;
    stand_in s({"--codec", "h264", "--audio", "ulaw", "--rtsp-frame-dump",
                scratch.path() + "/frames.bin"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    const QByteArray url = s.url(recording_path(3, start, 4));
    ASSERT_EQ(client.start(url, kReplay, play_headers({"Rate-Control: no"})).status, 200);
    // Four seconds of 25 pictures and 25 sound frames make 200.
    ASSERT_TRUE(client.read_until([&] { return client.comb_frames().size() >= 200; }, 20000));
    client.read_until([] { return false; }, 500); // nothing more may come
    const QVector<comb_frame> frames = client.comb_frames();
    ASSERT_EQ(frames.size(), 200);
    EXPECT_EQ(count_if(frames, is_video), 100);
    qint64 last_video = -1;
    // Pictures and sound are numbered separately, each from 0 and without gaps.
    uint32_t video_no = 0, audio_no = 0;
    for (const comb_frame &f : frames) {
        // Each frame opens with a 36-byte header, and frame_len() counts what follows it. The
        // assertion guards the fixed offsets read below.
        ASSERT_GE(f.data.size(), 36);
        EXPECT_EQ(f.u32(0), 0xAB010000u);
        EXPECT_EQ(int(f.frame_len()), f.data.size() - 36);
        EXPECT_EQ(f.channel, 3);
        EXPECT_GE(f.time_ms(), start);
        // The range is half open: a frame stamped exactly at the stop time does not belong to it.
        EXPECT_LT(f.time_ms(), start + 4000);
        if (is_video(f)) {
            EXPECT_EQ(f.stream, 0);
            EXPECT_EQ(f.frame_no(), video_no++);
            EXPECT_GT(f.time_ms(), last_video);
            last_video = f.time_ms();
            EXPECT_EQ(f.codec(), 8);
            EXPECT_EQ(f.width(), 640);
            EXPECT_EQ(f.height(), 360);
            // Key frames sit on whole seconds from the start: offset 2000 must be type 1, offset
            // 2040 type 9.
            const bool key = (f.time_ms() - start) % 1000 == 0;
            EXPECT_EQ(f.frame_type(), key ? 1u : 9u);
            // Either start code length will do. The lengths are given explicitly because both
            // literals begin with zero bytes and would otherwise be taken as empty, which any data
            // starts with.
            EXPECT_TRUE(f.data.mid(36).startsWith(QByteArray("\x00\x00\x00\x01", 4)) ||
                        f.data.mid(36).startsWith(QByteArray("\x00\x00\x01", 3)));
        } else {
            EXPECT_EQ(f.stream, 2);
            EXPECT_EQ(f.frame_no(), audio_no++);
            // 320 u-law bytes are 40 ms at 8 kHz, which gives the 25 sound frames a second.
            EXPECT_EQ(f.frame_len(), 320u);
            EXPECT_EQ(uint8_t(f.data[24]), 2); // u-law
        }
    }
    // The dump holds the same bytes, and the journal lists exactly what arrived.
    QByteArray joined;
    for (const comb_frame &f : frames)
        joined += f.data;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two large binary arrays.
    EXPECT_TRUE(test_support::read_file(scratch.path() + "/frames.bin") == joined);
    const auto journal = s.journal();
    // Stops on a different length, since the loop indexes both lists together.
    ASSERT_EQ(journal.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(journal[i].value("ch").toInt(), 3);
        EXPECT_EQ(journal[i].value("type").toUInt(), frames[i].frame_type());
        EXPECT_EQ(journal[i].value("no").toUInt(), frames[i].frame_no());
        EXPECT_EQ(journal[i].value("len").toUInt(), frames[i].frame_len());
    }
}

TEST(RecorderRtspRecording, PiecesCarryTheExtensionAndMarker)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const QByteArray url = s.url(recording_path(5, test_range_start(), 2));
    ASSERT_EQ(client.start(url, kReplay, play_headers({"Rate-Control: no"})).status, 200);
    ASSERT_TRUE(client.read_until([&] { return client.comb_frames().size() >= 100; }, 20000));
    // Follows the frame boundaries from packet to packet. Bit 0x40 must be set exactly when no
    // frame is open, and 0x80 closes one: three pieces carry 0x40, 0x00, 0x80, and a frame that
    // fits one piece carries both bits.
    bool in_frame = false;
    for (const rtp_packet_in &p : client.packets()) {
        ASSERT_EQ(p.channel, 0);
        EXPECT_EQ(p.payload_type(), 110);
        ASSERT_EQ(p.ext_profile(), 0xC4DB);
        const QByteArray ext = p.ext_data();
        ASSERT_GE(ext.size(), 16);
        const uint8_t flags = uint8_t(ext[0]);
        EXPECT_EQ((flags & 0x40) != 0, !in_frame);
        EXPECT_EQ(p.marker(), (flags & 0x80) != 0);
        // The channel is little-endian in the extension, unlike RTP's own fields: 05 00 is channel
        // 5.
        EXPECT_EQ(uint8_t(ext[2]) | (uint8_t(ext[3]) << 8), 5);
        in_frame = (flags & 0x80) == 0;
    }
}

TEST(RecorderRtspRecording, PacedPlayKeepsToTheRecordingClock)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    // No Rate-Control header is sent here, which is what makes this the paced case.
    ASSERT_EQ(client.start(s.url(recording_path(1, start, 600)), kReplay, kReplay).status, 200);
    client.read_until([] { return false; }, 1000);
    // A paced replay has not gone far in a second; a fast one would be minutes on.
    const QVector<comb_frame> frames = client.comb_frames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_LT(frames.last().time_ms() - start, 30000);
}

// One set of PLAY headers and what it must do to the stream. $SEEK in a header stands for the
// clock time seek_s seconds after the start, and the same offset is where the first frame must
// lie.
struct replay_case
{
    const char *name;
    QList<QByteArray> play;
    int seek_s; // the first picture's offset
    std::function<void(const QVector<comb_frame> &, qint64 start)> check;
};

class RecorderRtspReplay : public ::testing::TestWithParam<replay_case>
{
};

TEST_P(RecorderRtspReplay, PlayHeadersShapeTheStream)
{
    const replay_case &c = GetParam();
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    QList<QByteArray> h = play_headers({"Rate-Control: no"});
    // Taken by value because replace() edits in place and the case is const. Lines without the
    // mark pass unchanged.
    for (QByteArray line : c.play)
        h << line.replace("$SEEK", clock_of(start + c.seek_s * 1000));
    const rtsp_reply r = client.start(s.url(recording_path(1, start, 20)), kReplay, h);
    ASSERT_EQ(r.status, 200);
    // Fast play: 40 frames come at once, or the range ends before them.
    client.read_until([&] { return client.comb_frames().size() >= 40; }, 5000);
    const QVector<comb_frame> frames = client.comb_frames();
    ASSERT_GE(frames.size(), 10);
    const comb_frame &first = frames.first();
    // Whatever the headers, playing must open with a key frame exactly at the requested second.
    // The size check above also makes first() valid.
    EXPECT_EQ(first.frame_type(), 1u);
    EXPECT_EQ(first.time_ms(), start + c.seek_s * 1000);
    c.check(frames, start);
}

INSTANTIATE_TEST_SUITE_P(
    Replay, RecorderRtspReplay,
    ::testing::Values(
        replay_case{"FromTheStart",
                    {},
                    0,
                    [](const QVector<comb_frame> &f, qint64) {
                        // At normal speed sound must be among the frames, the counterpart of the
                        // Scale case below.
                        EXPECT_GT(count_if(f, [](const comb_frame &x) { return !is_video(x); }), 0);
                    }},
        replay_case{"RangeSeeks",
                    {"Range: clock=$SEEK-"},
                    7,
                    [](const QVector<comb_frame> &f, qint64 start) {
                        for (const comb_frame &x : f)
                            EXPECT_GE(x.time_ms(), start + 7000);
                    }},
        replay_case{"IntraOnly",
                    {"Frames: intra"},
                    0,
                    [](const QVector<comb_frame> &f, qint64 start) {
                        // One key frame a second leaves about 20 frames in this range, so the read
                        // above runs to its time limit instead of reaching 40.
                        for (const comb_frame &x : f) {
                            EXPECT_EQ(x.frame_type(), 1u);
                            EXPECT_EQ((x.time_ms() - start) % 1000, 0);
                        }
                    }},
        replay_case{"ScaleTwoLeavesSoundOut",
                    {"Scale: 2.0"},
                    0,
                    [](const QVector<comb_frame> &f, qint64) {
                        for (const comb_frame &x : f)
                            EXPECT_TRUE(is_video(x));
                    }},
        replay_case{"BackwardThroughKeyFrames",
                    {"Range: clock=$SEEK-", "Scale: -1.0"},
                    19,
                    [](const QVector<comb_frame> &f, qint64 start) {
                        // From second 19 back to the start there are 20 key frames: index 0 lies
                        // at 19000 ms, index 19 at 0.
                        ASSERT_EQ(f.size(), 20);
                        for (int i = 0; i < f.size(); ++i) {
                            EXPECT_EQ(f[i].frame_type(), 1u);
                            EXPECT_EQ(f[i].time_ms(), start + (19 - i) * 1000);
                        }
                    }}),
    [](const ::testing::TestParamInfo<replay_case> &i) { return std::string(i.param.name); });

TEST(RecorderRtspReplay, PlayReplyEchoesScaleRateControlAndRange)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    const rtsp_reply r =
        client.start(s.url(recording_path(1, start, 20)), kReplay,
                     play_headers({"Scale: 4.0", "Rate-Control: yes",
                                   "Range: clock=" + clock_of(start + 3000) + "-"}));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("scale"), "4.0");
    EXPECT_EQ(r.header("rate-control"), "yes");
    // The request leaves the end open and the reply fills in the end of the URL's range, 20 s
    // after its start.
    EXPECT_EQ(r.header("range"), "clock=" + clock_of(start + 3000) + "-" + clock_of(start + 20000));
    // The requests file keeps the PLAY as it came.
    const QByteArray requests = test_support::read_file(s.requests_path());
    // Looks for the last PLAY in the file, so that the checks below apply to this request.
    const int play = requests.lastIndexOf("PLAY rtsp://");
    ASSERT_GE(play, 0);
    EXPECT_TRUE(requests.mid(play).contains("\r\nScale: 4.0\r\n"));
    EXPECT_TRUE(requests.mid(play).contains("\r\nRequire: onvif-replay\r\n"));
}

TEST(RecorderRtspReplay, PauseHoldsAndPlayResumesWhereItStopped)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    const QByteArray url = s.url(recording_path(1, start, 600));
    ASSERT_EQ(client.start(url, kReplay, kReplay).status, 200);
    ASSERT_TRUE(client.read_until([&] { return client.comb_frames().size() >= 20; }, 10000));
    ASSERT_EQ(client.request("PAUSE", url, play_headers({"Session: " + client.session_id})).status,
              200);
    // Frames sent before the PAUSE took effect may still arrive; counting before they are in would
    // make the hold look broken.
    client.read_until([] { return false; }, 300); // what was on its way
    // This count is also the index of the first frame after the resume, as used below.
    const int held = client.comb_frames().size();
    const qint64 last = client.comb_frames().last().time_ms();
    client.read_until([] { return false; }, 1000);
    EXPECT_EQ(client.comb_frames().size(), held);
    ASSERT_EQ(client.request("PLAY", url, play_headers({"Session: " + client.session_id})).status,
              200);
    ASSERT_TRUE(client.read_until([&] { return client.comb_frames().size() > held + 10; }, 10000));
    const QVector<comb_frame> frames = client.comb_frames();
    // The PLAY has no Range, so it must go on after the last frame received: not repeat it, and
    // not jump more than a second ahead.
    EXPECT_GT(frames[held].time_ms(), last);
    EXPECT_LE(frames[held].time_ms(), last + 1000);
}

TEST(RecorderRtspReplay, ChannelRequestsChangeTheChannels)
{
    stand_in s({});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    const QByteArray url = s.url(recording_path(1, start, 600));
    ASSERT_EQ(client.start(url, kReplay, kReplay).status, 200);
    const QByteArray session = "Session: " + client.session_id;
    // Channel numbers end in semicolons, the last one too. The request adds to channel 1, which
    // must still be playing at the end.
    ASSERT_EQ(client.request("KUVOCOMB_ADDCH", url, {"Channel-Number: 2;3;", session}).status, 200);
    // Scans from a given index, so the frames received before a request can be left out of the
    // answer.
    auto has_channel = [&](int ch, int from) {
        const QVector<comb_frame> f = client.comb_frames();
        for (int i = from; i < f.size(); ++i) {
            if (f[i].channel == ch)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(client.read_until([&] { return has_channel(2, 0) && has_channel(3, 0); }, 10000));
    ASSERT_EQ(client.request("KUVOCOMB_DECCH", url, {"Channel-Number: 2;", session}).status, 200);
    // Lets channel 2 frames already under way arrive before the mark is set; they are not evidence
    // against the removal.
    client.read_until([] { return false; }, 300);
    const int after = client.comb_frames().size();
    // Up to 60 further frames give a channel 2 that was still being sent the chance to appear, and
    // channels 1 and 3 the time to show that they go on.
    client.read_until([&] { return client.comb_frames().size() > after + 60; }, 10000);
    EXPECT_FALSE(has_channel(2, after));
    EXPECT_TRUE(has_channel(3, after));
    EXPECT_TRUE(has_channel(1, after));
}

// The args are added to --codec h264, and check receives the pictures alone, without the sound.
struct switch_case
{
    const char *name;
    QStringList args;
    std::function<void(const QVector<comb_frame> &, qint64 start)> check;
};

class RecorderRtspSwitch : public ::testing::TestWithParam<switch_case>
{
};

TEST_P(RecorderRtspSwitch, RecordingChangesAtItsKeyFrame)
{
    QStringList args{"--codec", "h264"};
    args << GetParam().args;
    stand_in s(args);
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    const qint64 start = test_range_start();
    ASSERT_EQ(
        client
            .start(s.url(recording_path(1, start, 4)), kReplay, play_headers({"Rate-Control: no"}))
            .status,
        200);
    // Reads for a fixed time because the total differs by case: the logo case brings 110 video
    // frames, and the others need at least 100.
    client.read_until([] { return false; }, 3000);
    QVector<comb_frame> video;
    for (const comb_frame &f : client.comb_frames()) {
        if (is_video(f))
            video << f;
    }
    ASSERT_GE(video.size(), 100);
    GetParam().check(video, start);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RecorderRtspSwitch,
    ::testing::Values(switch_case{"SizeChange",
                                  {"--rtsp-size-change", "2"},
                                  [](const QVector<comb_frame> &v, qint64 start) {
                                      for (const comb_frame &f : v) {
                                          // The switch belongs to the new second: offset 1960 is
                                          // still 640x360, offset 2000 is already 320x180.
                                          const bool after = f.time_ms() - start >= 2000;
                                          EXPECT_EQ(f.width(), after ? 320 : 640);
                                          EXPECT_EQ(f.height(), after ? 180 : 360);
                                      }
                                  }},
                      switch_case{"CodecChange",
                                  {"--rtsp-codec-change", "3"},
                                  [](const QVector<comb_frame> &v, qint64 start) {
                                      for (const comb_frame &f : v)
                                          EXPECT_EQ(f.codec(),
                                                    f.time_ms() - start >= 3000 ? 16 : 8);
                                      // H.265 starts with its parameter sets (a VPS first).
                                      for (const comb_frame &f : v) {
                                          // Looks at the first H.265 picture and then stops. 40 01
                                          // is the two-byte NAL header of a VPS (type 0x40 >> 1 =
                                          // 32), expected within 64 bytes after the frame header.
                                          if (f.codec() == 16) {
                                              EXPECT_EQ(f.frame_type(), 1u);
                                              EXPECT_TRUE(f.data.mid(36, 64).contains(
                                                  QByteArray("\x00\x00\x01\x40\x01", 5)));
                                              break;
                                          }
                                      }
                                  }},
                      switch_case{"LogoFrames",
                                  {"--rtsp-logo-every", "10"},
                                  [](const QVector<comb_frame> &v, qint64) {
                                      // Counts real pictures, so at each logo frame the number
                                      // before it must be a multiple of ten and not zero.
                                      int pictures = 0;
                                      for (int i = 0; i < v.size(); ++i) {
                                          if (v[i].logo()) {
                                              EXPECT_EQ(pictures % 10, 0);
                                              EXPECT_GT(pictures, 0);
                                              // Two logo frames in a row would both see the same
                                              // count, so that is ruled out here. The index is
                                              // tested first, as a logo may be the very last
                                              // frame.
                                              EXPECT_FALSE(i + 1 < v.size() && v[i + 1].logo());
                                          } else {
                                              ++pictures;
                                          }
                                      }
                                      EXPECT_EQ(pictures, 100);
                                      // 100 pictures and one logo frame after every tenth make
                                      // 110.
                                      EXPECT_EQ(v.size(), 110);
                                  }}),
    [](const ::testing::TestParamInfo<switch_case> &i) { return std::string(i.param.name); });

TEST(RecorderRtspJournal, LogoFramesAreMarkedInTheJournal)
{
    stand_in s({"--rtsp-logo-every", "25"});
    ASSERT_TRUE(s.started());
    rtsp_client client(s.rtsp_port());
    ASSERT_EQ(client
                  .start(s.url(recording_path(4, test_range_start(), 2)), kReplay,
                         play_headers({"Rate-Control: no"}))
                  .status,
              200);
    // Two seconds hold 50 pictures and 50 sound frames; a logo after pictures 25 and 50 makes 102.
    ASSERT_TRUE(client.read_until([&] { return client.comb_frames().size() >= 102; }, 20000));
    // Gives surplus frames time to arrive, so that the comparison with the journal below is made
    // on a finished stream.
    client.read_until([] { return false; }, 300);
    int logos = 0;
    for (const auto &line : s.journal())
        logos += line.value("logo") == "1" ? 1 : 0;
    EXPECT_EQ(logos, 2);
    EXPECT_EQ(s.journal().size(), client.comb_frames().size());
}

} // namespace
