// The live view's recorder API calls against the stand-in's API side: the
// scan-code rectangles, drive-away, and a GUI thread that never waits for
// them, however slow the recorder answers.
#include "gui_wait_meter.h"
#include "live_fixture.h"

#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/overlay/PaintController.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>

#include <recorder_api_server.h>
#include <recorder_api_thread.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace live_test;

namespace {

// Fixture that runs the API server beside what the base fixture sets up. Tests drive the view
// through command() and clicks, then read the outcome from the server's own state and request
// list; a derived fixture changes only the answer delay.
class LiveApi : public live_view_test
{
protected:
    void SetUp() override
    {
        recorder_api_options o;
        o.channels = 16;
        // Channel 5 gets protocol 26, so its tile offers drive-away; channel 4 has no entry here,
        // and its tile has to hide the button.
        o.channel_settings = {{5, 26, 2}};
        o.stall_ms = stallMs();
        // The API has to be listening before the base set-up, since adjustLogin() needs its port.
        // If the start fails, the assertion returns and the base set-up is not run.
        ASSERT_TRUE(mApi.start(o));
        live_view_test::SetUp();
    }
    void adjustLogin(device_login_info &login) const override
    {
        login.HttpPort = mApi.port();
        login.UserName = "admin";
        login.Password = "admin";
    }
    // Read in SetUp(), not in a constructor, so an override in a derived fixture takes effect.
    virtual int stallMs() const { return 0; }

    // Gives -1 when the channel or its DriveAway value is missing, which keeps "no state" apart
    // from the real values 0 and 1. The index counts from zero.
    int driveAwayState(int chn) const
    {
        return mApi.server()
            ->state()
            .value("Channels")
            .toArray()
            .at(chn)
            .toObject()
            .value("DriveAway")
            .toInt(-1);
    }
    // Counts whatever the status, refused sends included, and from the server's start. To measure
    // a period, compare two readings.
    int requestsOf(const QString &page) const
    {
        int n = 0;
        for (const api_request_record &r : mApi.server()->requests())
            n += r.page == page ? 1 : 0;
        return n;
    }

    recorder_api_thread mApi;
};

} // namespace

TEST_F(LiveApi, ScanCodeRuleDrawsItsRectangle)
{
    // The rule is switched on at the recorder before the view starts; tile 1 should then draw it,
    // while tile 0 serves as the reference.
    slink_request enable("frmBarcodePara", 1, 1);
    enable.data = QJsonObject{{"EnableRule", 1}, {"SupportZoom", 1}};
    QJsonObject ignored;
    ASSERT_TRUE(slink::instance()->request(enable, ignored));
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    VideoWnd *withRule = live->wnds()[1];
    VideoWnd *without = live->wnds()[0];
    const int plain = without->paintController()->unitCount();
    // Four dashed sides.
    EXPECT_TRUE(
        waitEvents([&] { return withRule->paintController()->unitCount() >= plain + 4; }, 5000));
    // Longer than one polling round, so a rectangle that reached the wrong tile late would still
    // be seen.
    QTest::qWait(1500);
    EXPECT_EQ(without->paintController()->unitCount(), plain);
}

TEST_F(LiveApi, PollerStopsAtOnceAndItsLateResultsAreDropped)
{
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    EXPECT_TRUE(waitEvents([&] { return requestsOf("frmBarcodePara") >= 4; }, 5000));
    QElapsedTimer t;
    t.start();
    command(CMD_STOP);
    EXPECT_LT(t.elapsed(), 500);
    // The first wait lets calls already sent reach the server before the count is taken. The
    // second is longer than a polling round, so a poller still running would raise the count.
    QTest::qWait(1500);
    const int after = requestsOf("frmBarcodePara");
    QTest::qWait(1500);
    EXPECT_EQ(requestsOf("frmBarcodePara"), after);
}

TEST_F(LiveApi, DriveAwayOnAProtocol26ChannelSetsTheRecorderState)
{
    ASSERT_TRUE(slink::instance()->poll_once());
    command(CMD_START);
    VideoWnd *tile = live->wnds()[5];
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
    WndToolBar *bar = live->toolBar();
    EXPECT_TRUE(bar->driveAwayBtn->isVisible());
    bar->driveAwayBtn->click();
    // The click does not deliver the result itself, so the recorder's state is polled while events
    // run. Seeing 1 first also gives the later wait for 0 its meaning: the state really changed
    // back.
    EXPECT_TRUE(waitEvents([&] { return driveAwayState(5) == 1; }, 5000));
    // Camera sound on the channel ends the drive-away.
    bar->audioBtn->click();
    EXPECT_TRUE(waitEvents([&] { return driveAwayState(5) == 0; }, 5000));

    QTest::mouseClick(live->wnds()[4], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(bar->driveAwayBtn->isVisible());
}

TEST_F(LiveApi, RefusedDriveAwayIsLogged)
{
    command(CMD_START);
    QTest::mouseClick(live->wnds()[8], Qt::LeftButton, {}, QPoint(10, 10));
    mApi.server()->set_fault("frmDriveAway", api_fault::result_fail);
    // Called directly because the button is offered only where the channel's settings allow it,
    // and channel 8 has none here.
    live->driveAwayClicked();
    EXPECT_TRUE(waitEvents([] { return logCount("frmDriveAway failed.") == 1; }, 5000));
    EXPECT_EQ(logCount("refused by the recorder"), 1);
}

namespace {

class LiveApiStall : public LiveApi
{
protected:
    // Above the 1000 ms limits of the test below, so a single call the GUI thread waited out would
    // already break them.
    int stallMs() const override { return 1500; }
};

} // namespace

TEST_F(LiveApiStall, CommandsDuringSlowCallsNeverWait)
{
    ASSERT_TRUE(mApi.server() != nullptr);
    gui_wait_meter meter;
    ASSERT_TRUE(meter.known()) << "no scheduler times of the GUI thread";
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    QTest::mouseClick(live->wnds()[1], Qt::LeftButton, {}, QPoint(10, 10));
    live->driveAwayClicked();
    // The meter counts nanoseconds. If begin and end lie 1,200,000,000 apart and the process was
    // stopped for 300 ms of that, the commands are charged 900 ms and pass.
    const qint64 begin = meter.now();
    command(CMD_STOP);
    command(CMD_START);
    command(CMD_STOP);
    const qint64 end = meter.now();
    command(CMD_START);
    QTest::qWait(2000);
    // A logout deletes the module with calls still on their way.
    live.reset();
    // Events keep running for more than two stalls of 1500 ms, so late answers come in after the
    // module is gone.
    QTest::qWait(3500);
    meter.finish();
    std::printf("GUI thread: longest gap %lld ms, longest sleep in one %lld ms, "
                "of it outside the process's stops %lld ms (longest stop %lld ms)\n",
                meter.maxGapMs(), meter.maxAsleepMs(), meter.maxWaitMs(), meter.maxStopMs());
    // Stop, start and stop, less the process's stops meanwhile.
    const qint64 commandsMs = (end - begin) / 1000000 - meter.stoppedMs(begin, end);
    std::printf("Stop, start, stop: %lld ms\n", commandsMs);
    // Asked again after finish(), so the limits are not judged on scheduler times that could no
    // longer be read.
    ASSERT_TRUE(meter.known());
    EXPECT_LT(commandsMs, 1000);
    EXPECT_LT(meter.maxWaitMs(), 1000) << "the GUI thread waited for the recorder";
}

// Sixteen channels shown: the scan-code poller calls the recorder once a
// second per channel. With the challenge kept, each call is answered at its
// first send and the log stays quiet.
TEST_F(LiveApi, PollerOfSixteenChannelsSendsOneRequestPerCallAndLogsNothing)
{
    // The "Post error" check at the end counts from here, so it covers the start-up too, not just
    // the measured five seconds.
    clearLog();
    ASSERT_EQ(command(CMD_START).value("Result").toInt(), 0);
    ASSERT_TRUE(waitEvents([&] { return requestsOf("frmBarcodePara") >= 16; }, 10000));
    // A few rounds of the poller, measured from here.
    const int linesBefore = logCount("");
    // Marks where the measured part of the request list begins. Challenges met during the first
    // round lie before it and are not counted.
    const int requestsBefore = mApi.server()->requests().size();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(5000);
    // Five seconds are about 0.083 minutes, so 80 requests in the window print as roughly 960 a
    // minute.
    const double minutes = timer.elapsed() / 60000.0;
    int calls = 0, challenged = 0;
    const QVector<api_request_record> records = mApi.server()->requests();
    for (int i = requestsBefore; i < records.size(); ++i) {
        calls += records[i].status == 200 ? 1 : 0;
        challenged += records[i].status == 401 ? 1 : 0;
    }
    const int requests = records.size() - requestsBefore;
    // In a window this short one line already makes about 12 a minute, so the limit of 1.0 below
    // in effect allows none.
    const int lines = logCount("") - linesBefore;
    std::printf("16 channels: %.0f HTTP requests/min (%.0f answered, %.0f challenged), "
                "%.0f log lines/min, %d \"Post error\" lines\n",
                requests / minutes, calls / minutes, challenged / minutes, lines / minutes,
                logCount("Post error"));
    // Five seconds should bring about 80 calls; asking for 16 leaves room for a slow machine, yet
    // keeps the zero challenges from passing on an idle poller.
    ASSERT_GE(calls, 16);
    EXPECT_EQ(challenged, 0);
    EXPECT_EQ(logCount("Post error"), 0);
    // At most one line a minute in steady state.
    EXPECT_LE(lines / minutes, 1.0);
}
