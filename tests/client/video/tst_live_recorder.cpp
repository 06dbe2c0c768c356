// What the live view relies on from the stand-in recorder: nothing for a
// channel without play right, faults that hit only the first sessions, and
// malformed analytics frames between good ones.
#include "live_fixture.h"

#include <client/device/flink_live_service.h>
#include <client/overlay/PaintController.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>

#include <QMutex>
#include <QTest>

#include <set>

using namespace live_test;

namespace {

class LiveRecorder : public live_view_test
{
};

// Channels and streams of the frames a live service delivered.
struct frame_count
{
    // Guards the map between the service's frame callback, which writes it, and the test, which
    // reads it while waiting.
    QMutex mutex;
    std::map<std::pair<unsigned, unsigned>, int> frames;

    // A pair never seen reads as 0, but the lookup inserts it, so even this read changes the map
    // and needs the lock.
    int of(unsigned chn, unsigned stream)
    {
        QMutexLocker lock(&mutex);
        return frames[{chn, stream}];
    }
};

} // namespace

TEST_F(LiveRecorder, ChannelWithoutPlayRightGetsNoFrames)
{
    // The callback holds a reference to this counter, so the service must be stopped before the
    // test returns. That is why the checks after the start are EXPECT, not ASSERT: an early return
    // would skip stop().
    frame_count count;
    flink_live_service &service = flink_live_service::instance();
    ASSERT_TRUE(service.start(
        [&count](const kuvo_frame_hdr *, unsigned chn, flink_stream_id stream, void *) {
            QMutexLocker lock(&count.mutex);
            ++count.frames[{chn, unsigned(stream)}];
        },
        nullptr, 4));
    // Bit n of a mask asks for stream n: 2 is stream 1 of channel 0, and 2 | 4 | 8 are streams 1
    // to 3 of channel 3.
    service.set_streams({{0, 2}, {3, 0x80000000u | 2 | 4 | 8}}, true);
    // Frames on channel 0 show that the service delivers, so the zeros for channel 3 mean refusal
    // and not a dead connection.
    EXPECT_TRUE(waitEvents([&] { return count.of(0, 1) > 25; }, 10000));
    EXPECT_EQ(count.of(3, 1), 0);
    EXPECT_EQ(count.of(3, 2), 0);
    EXPECT_EQ(count.of(3, 3), 0);
    service.stop();
}

// One recorder command line, and whether the fault should hit the given session. Sessions count
// from 1: with a limit of 1, session 1 is hit and session 2 is spared.
struct session_row
{
    const char *name;
    QStringList args;
    recorder_fault fault;
    int session;
    bool hit;
};

class RecorderSessions : public ::testing::TestWithParam<session_row>
{
};

TEST_P(RecorderSessions, FaultHitsOnlyTheFirstSessions)
{
    const session_row &row = GetParam();
    recorder_options o;
    QString error;
    bool help = false;
    // Only the options are parsed and asked; no recorder runs. The first entry takes the place of
    // the program name.
    ASSERT_TRUE(o.parse(QStringList{"lumi_recorder"} + row.args, &error, &help))
        << error.toStdString();
    EXPECT_EQ(o.hits_session(row.fault, row.session), row.hit);
}

// Without a limit even session 5 is hit, and a limit without its fault hits nothing. The names
// become test names, so each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecorderSessions,
    ::testing::Values(
        session_row{
            "SilenceEverySession", {"--fault", "silence"}, recorder_fault::silence, 5, true},
        session_row{"SilenceFirstSession",
                    {"--fault", "silence", "--fault-sessions", "1"},
                    recorder_fault::silence,
                    1,
                    true},
        session_row{"SilenceSpareSecond",
                    {"--fault", "silence", "--fault-sessions", "1"},
                    recorder_fault::silence,
                    2,
                    false},
        session_row{"PeerCloseSpareThird",
                    {"--fault", "peer-close", "--fault-sessions", "2"},
                    recorder_fault::peer_close,
                    3,
                    false},
        session_row{"PeerCloseOlderOption",
                    {"--fault", "peer-close", "--close-sessions", "1"},
                    recorder_fault::peer_close,
                    2,
                    false},
        session_row{"NotAskedFor", {"--fault-sessions", "1"}, recorder_fault::silence, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

class LiveBadSmart : public live_view_test
{
protected:
    recorder_options recorderOptions() const override
    {
        recorder_options o = live_view_test::recorderOptions();
        o.faults.insert(recorder_fault::bad_smart);
        return o;
    }
};

} // namespace

TEST_F(LiveBadSmart, GoodAnalyticsFramesStillDraw)
{
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    ASSERT_TRUE(waitPictures());
    VideoWnd *tile = live->wnds()[0];
    // Taken with pictures showing but analytics still off. If it is 3, switching on must reach at
    // least 5 units, and switching off must come back to 4 or fewer.
    const int plain = tile->paintController()->unitCount();
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
    live->toolBar()->smartBtn->click();
    // The button toggles, so the second click switches analytics off only if this one switched it
    // on.
    ASSERT_TRUE(live->toolBar()->smartBtn->isChecked());
    // The rule line and the JSON box of the good frames.
    EXPECT_TRUE(waitEvents([&] { return tile->paintController()->unitCount() > plain + 1; }, 5000));
    // Gives further malformed frames time to arrive while drawing is on, before checking that the
    // view still runs.
    QTest::qWait(1000);
    EXPECT_TRUE(live->isStarted());
    live->toolBar()->smartBtn->click();
    EXPECT_TRUE(
        waitEvents([&] { return tile->paintController()->unitCount() <= plain + 1; }, 5000));
}
