// Pictures, shared service, faults and teardown of the playback views over
// the stand-in recorder.
#include "live_fixture.h"
#include "playback_fixture.h"

#include <client/device/flink_message.h>
#include <client/device/flink_playback_service.h>
#include <client/video/PlaybackWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/playsdk/playsdk_inspect.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <ostream>

using namespace playback_test;
using live_test::logCount;
using live_test::readBlockCode;
using live_test::waitEvents;

namespace {

// Adds nothing to the fixture. It gives the tests below their suite name and leaves the module
// type at the fixture's default, unlike the plain view's suite after it.
class PlaybackRecorder : public playback_view_test
{
};

class PlainPlaybackRecorder : public playback_view_test
{
protected:
    // 16 is also the number passed to PlaybackWidget where a test builds a plain view by hand, so
    // the two have to change together.
    int moduleType() const override { return 16; }
};

// Blocks the output took and blocks it refused are added up, so a busy output does not hide sound
// that reached it. The counts are running totals: take one before and one after and subtract.
uint64_t soundBlocks()
{
    const playsdk_inspect::sound_stats s = playsdk_inspect::sound();
    return s.blocks_in + s.blocks_refused;
}

// Goes through QVariant to get 64 bits. A message without the field gives 0, which fails a check
// against a real seek time.
qint64 seekOf(const QJsonObject &message)
{
    return message.value("Data").toObject().value("SeekTime").toVariant().toLongLong();
}

} // namespace

TEST_F(PlaybackRecorder, FourChannelsShowTheirCodes)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2, 3, 4})).value("Result").toInt(), 0);
    ASSERT_EQ(shownTiles().size(), 4u);
    EXPECT_TRUE(waitPictures());
}

TEST_F(PlaybackRecorder, PositionFollowsTheSeek)
{
    const qint64 t = rangeStart().toSecsSinceEpoch() + 120;
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1}, t)).value("Result").toInt(), 0);
    qint64 last = 0;
    // The five seconds above t leave room for the replay to move on while waiting. They still rule
    // out 0 and the range's start, which is 120 s earlier.
    EXPECT_TRUE(waitPlayTime([&](qint64 p) { return p >= t && p <= t + 5; }, 10000, &last)) << last;
    // 280 s after the first position. Playing on from there for the 10 s of the wait cannot reach
    // it, so only the seek can satisfy the check.
    const qint64 t2 = rangeStart().toSecsSinceEpoch() + 400;
    command(CMD_SEEK, {{"SeekTime", t2}});
    EXPECT_TRUE(waitPlayTime([&](qint64 p) { return p >= t2 && p <= t2 + 5; }, 10000, &last))
        << last;
    EXPECT_TRUE(waitPictures());
}

TEST_F(PlaybackRecorder, PausedPositionHoldsAndResizeStepsNothing)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    command(CMD_PAUSE, {{"Pause", true}});
    // The pause has to be with the recorder before the position is noted. Otherwise the replay
    // could still move on and held would be outdated at the end.
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_PAUSE).isEmpty(); }, 5000));
    ASSERT_TRUE(waitPlayTime([](qint64 p) { return p != 0; }, 10000));
    const qint64 held = freshPlayTime();
    VideoWnd *tile = shownTiles().front();
    const int frame = readBlockCode(tile->grab().toImage()).frame;
    ASSERT_GE(frame, 0);
    // Changes both size and place, then leaves 1.5 s for a step to reach the recorder or for
    // another picture to show. Without that time the checks for nothing having happened would
    // prove little.
    view->resize(900, 500);
    view->move(40, 30);
    QTest::qWait(1500);
    EXPECT_TRUE(view->isPaused());
    EXPECT_TRUE(received(FLINK_CMD_STEP).isEmpty());
    EXPECT_EQ(readBlockCode(tile->grab().toImage()).frame, frame);
    EXPECT_EQ(freshPlayTime(), held);
}

TEST_F(PlaybackRecorder, StepShowsTheNextPicture)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    command(CMD_PAUSE, {{"Pause", true}});
    VideoWnd *tile = shownTiles().front();
    // Lets the picture come to rest after the pause. A frame still arriving would otherwise be
    // taken for the result of the first step.
    QTest::qWait(800);
    for (int i = 0; i < 3; ++i) {
        const int before = readBlockCode(tile->grab().toImage()).frame;
        ASSERT_GE(before, 0);
        command(CMD_STEP);
        EXPECT_TRUE(waitEvents(
            [&] { return readBlockCode(tile->grab().toImage()).frame != before; }, 5000));
        // The wait above ends at the first change. Half a second more would show a second picture
        // if one step had led to two.
        QTest::qWait(500);
        // The frame number wraps at 50: after 48 comes 49, and after 49 comes (49 + 1) % 50 = 0.
        EXPECT_EQ(readBlockCode(tile->grab().toImage()).frame, (before + 1) % 50);
    }
    EXPECT_TRUE(view->isPaused());
}

TEST_F(PlaybackRecorder, SecondViewCannotTakeOrSteerTheReplay)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    PlaybackWidget plain(16, nullptr);
    plain.resize(640, 360);
    plain.show();
    EXPECT_EQ(command(&plain, CMD_START, queryData(QJsonArray{3})).value("Result").toInt(), -1);
    EXPECT_EQ(logCount("Already started."), 1);
    // None of these may touch the replay, since the plain view does not own it. The counts at the
    // end check that no seek, speed, step or stop reached the recorder.
    command(&plain, CMD_SEEK, {{"SeekTime", rangeStart().toSecsSinceEpoch() + 500}});
    command(&plain, CMD_SET_SPEED, {{"Speed", 3}});
    command(&plain, CMD_STEP);
    command(&plain, CMD_STOP);
    // The default of -1 tells a missing PlayTime from the 0 expected of a view without a replay.
    EXPECT_EQ(
        command(&plain, CMD_GET_PROGRESS).value("Data").toObject().value("PlayTime").toInt(-1), 0);
    EXPECT_TRUE(view->ownsReplay());
    EXPECT_NE(flink_playback_service::instance().client(), nullptr);
    VideoWnd *tile = shownTiles().front();
    // Pictures are counted from here, after the other view's stop command, so more than ten new
    // ones mean that the owner's replay is still running.
    const uint64_t shown = framesDisplayed(tile);
    EXPECT_TRUE(waitEvents([&] { return framesDisplayed(tile) > shown + 10; }, 5000));
    // The owner's query comes after the other view's commands and serves as a marker. Waiting for
    // a query at the recorder gives a stray command time to arrive before the zero counts are
    // taken.
    command(CMD_GET_PROGRESS);
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_PROGRESS).isEmpty(); }, 5000));
    EXPECT_EQ(received(FLINK_CMD_SEEK).size(), 0);
    EXPECT_EQ(received(FLINK_CMD_SPEED).size(), 0);
    EXPECT_EQ(received(FLINK_CMD_STEP).size(), 0);
    EXPECT_EQ(received(FLINK_CMD_STOP).size(), 0);
    EXPECT_FALSE(view->isPaused());
}

TEST_F(PlaybackRecorder, DeletedWhilePlayingStopsTheReplay)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2, 3, 4})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    // Deletes the view in the middle of the replay. The shared service is checked right after,
    // without a turn of the event loop, so the destructor itself has to give the client up.
    view.reset();
    EXPECT_EQ(flink_playback_service::instance().client(), nullptr);
    QTest::qWait(300);
    // The next view can start at once.
    view.reset(new PlaybackWidget(16, nullptr));
    view->resize(640, 360);
    view->show();
    EXPECT_EQ(command(CMD_START, queryData(QJsonArray{1})).value("Result").toInt(), 0);
    EXPECT_TRUE(waitPictures());
}

TEST_F(PlaybackRecorder, StopResetsTheSpeed)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2})).value("Result").toInt(), 0);
    command(CMD_SET_SPEED, {{"Speed", 2}});
    EXPECT_EQ(view->speed(), 2);
    // A new split must leave the speed alone; only the stop below resets it. The speed goes 2, 2,
    // 0 through this test.
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 1}});
    EXPECT_EQ(view->speed(), 2);
    command(CMD_STOP);
    EXPECT_EQ(view->speed(), 0);
}

class PlaybackPeerClose : public playback_view_test
{
};

TEST_F(PlaybackPeerClose, ReplayResumesWithItsStateAndPosition)
{
    const qint64 t = rangeStart().toSecsSinceEpoch() + 200;
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2}, t)).value("Result").toInt(), 0);
    command(CMD_SET_SPEED, {{"Speed", 1}});
    ASSERT_TRUE(waitPictures());
    // The recorder closes the connection once the replay has a position,
    // however long a loaded machine took to show it.
    qint64 lowest = 0;
    // Puts the first non-zero position into lowest, the start value for the minimum below. Left at
    // 0, it could never rise and the check against t - 2 would fail.
    ASSERT_TRUE(waitPlayTime([](qint64 p) { return p != 0; }, 10000, &lowest));
    // Runs close_sessions in the server's own thread and returns once it is done. The server must
    // live in another thread than the test, as a blocking queued call within one thread deadlocks.
    QMetaObject::invokeMethod(recorder.server(), "close_sessions", Qt::BlockingQueuedConnection);
    QElapsedTimer timer;
    timer.start();
    // Through the close: the position never falls back.
    while (sessions() < 2 && timer.elapsed() < 15000) {
        // Asked all through the time without a connection. A single answer of 0 here would pull
        // lowest down to 0 and fail the test.
        const qint64 p = command(CMD_GET_PROGRESS)
                             .value("Data")
                             .toObject()
                             .value("PlayTime")
                             .toVariant()
                             .toLongLong();
        lowest = std::min(lowest, p);
        QTest::qWait(100);
    }
    ASSERT_GE(sessions(), 2);
    VideoWnd *tile = shownTiles().front();
    // A second session only shows that the client connected again. More than five new pictures on
    // the tile show that the replay itself goes on.
    const uint64_t shown = framesDisplayed(tile);
    EXPECT_TRUE(waitEvents([&] { return framesDisplayed(tile) > shown + 5; }, 5000));
    // Another second of sampling, 20 times 50 ms, because the first answers over the new
    // connection could also set the position back.
    for (int i = 0; i < 20; ++i) {
        const qint64 p = command(CMD_GET_PROGRESS)
                             .value("Data")
                             .toObject()
                             .value("PlayTime")
                             .toVariant()
                             .toLongLong();
        lowest = std::min(lowest, p);
        QTest::qWait(50);
    }
    EXPECT_GT(lowest, t - 2);
    // The second session got the seek to the position reached and the speed.
    int secondSeeks = 0;
    // Stays at -99 if the second session gets no speed message, which tells that case from a
    // message with speed 0.
    int secondSpeed = -99;
    for (const recorder_event &e : recorder.server()->journal()) {
        // Messages from before the close would count as part of the resume, so only those from
        // session 2 on are looked at.
        if (e.kind != recorder_event::MESSAGE || e.session < 2)
            continue;
        if (e.command == FLINK_CMD_SEEK) {
            ++secondSeeks;
            EXPECT_GE(seekOf(e.message), t);
        } else if (e.command == FLINK_CMD_SPEED) {
            // The last speed message decides, while each seek has to be at t or later.
            secondSpeed = e.message.value("Data").toObject().value("Speed").toInt();
        }
    }
    EXPECT_GE(secondSeeks, 1);
    EXPECT_EQ(secondSpeed, 1);
    EXPECT_TRUE(view->isStarted());
}

class PlaybackRefusedResume : public playback_view_test
{
protected:
    // Keeps the fixture's options and adds two faults that work as a pair: the close makes the
    // view try to resume, and the refusal makes that attempt fail.
    recorder_options recorderOptions() const override
    {
        recorder_options o = playback_view_test::recorderOptions();
        o.faults.insert(recorder_fault::peer_close);
        // Has to be long enough for the first pictures to show, since the test asserts them before
        // it waits for the replay to end.
        o.close_after_ms = 3000;
        o.fault_sessions = 1;
        o.faults.insert(recorder_fault::refuse_resume);
        return o;
    }
};

TEST_F(PlaybackRefusedResume, ReplayThatCannotResumeEndsVisibly)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    EXPECT_TRUE(waitEvents([&] { return !view->isStarted(); }, 15000));
    EXPECT_EQ(logCount("Playback could not be resumed, stopped."), 1);
    // The service has to be free again. A client left in it would keep the next query from
    // starting, as happens to a second view while a replay runs.
    EXPECT_EQ(flink_playback_service::instance().client(), nullptr);
    // A new query may start.
    EXPECT_EQ(command(CMD_START, queryData(QJsonArray{1})).value("Result").toInt(), 0);
}

struct rate_row
{
    const char *name;
    // Sent in this order once pictures show. An empty list leaves the replay as it started.
    std::vector<std::pair<int, QJsonObject>> commands;
    double minRate; // position seconds per wall-clock second
    double maxRate;
};

class PlaybackRate : public playback_view_test, public ::testing::WithParamInterface<rate_row>
{
};

TEST_P(PlaybackRate, PositionMovesAtTheAskedRate)
{
    const qint64 t = rangeStart().toSecsSinceEpoch() + 300;
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1}, t)).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    for (const auto &c : GetParam().commands)
        command(c.first, c.second);
    // The stand-in paces its frames from the speed on once it has it.
    ASSERT_TRUE(waitQueryReceived());
    qint64 p0 = 0;
    ASSERT_TRUE(waitPlayTime([](qint64 p) { return p != 0; }, 5000, &p0));
    // Read anew, since the position just waited for may be from before the commands. The timer
    // starts only after it.
    p0 = freshPlayTime();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(4000);
    const qint64 p1 = freshPlayTime();
    // Positions are whole seconds, so over about 4 s the rate can be off by a quarter: 3, 4 or 5
    // seconds moved give about 0.75, 1 or 1.25. The limits of the rows leave room for this.
    const double rate = double(p1 - p0) / (timer.elapsed() / 1000.0);
    EXPECT_GE(rate, GetParam().minRate) << p0 << " " << p1;
    EXPECT_LE(rate, GetParam().maxRate) << p0 << " " << p1;
}

// Speed 2 means four times, so about 16 s pass in 4 s. Backwards has a negative rate, so its lower
// limit is the faster one. Paused allows no movement at all.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackRate,
    ::testing::Values(
        rate_row{"Normal", {}, 0.5, 1.6},
        rate_row{"FourTimes", {{CMD_SET_SPEED, QJsonObject{{"Speed", 2}}}}, 2.5, 5.5},
        rate_row{"Backwards", {{CMD_SET_DIRECTION, QJsonObject{{"Direction", 1}}}}, -1.6, -0.5},
        rate_row{"Paused", {{CMD_PAUSE, QJsonObject{{"Pause", true}}}}, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<rate_row> &info) { return std::string(info.param.name); });

TEST_F(PlainPlaybackRecorder, OnlyTheFirstTilesChannelIsHeard)
{
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2, 3, 4})).value("Result").toInt(), 0);
    ASSERT_TRUE(waitPictures());
    // Exactly one request, so the one at index 0 below is the one that started this replay.
    ASSERT_EQ(received(FLINK_CMD_PLAYBACK).size(), 1);
    // Every channel's sound comes from the recorder; 25 blocks a second of
    // one of them reach the output, four would give 100.
    const QJsonArray config =
        received(FLINK_CMD_PLAYBACK)[0].value("Data").toObject().value("StreamConfig").toArray();
    ASSERT_EQ(config.size(), 4);
    for (const QJsonValue &c : config)
        EXPECT_TRUE(c.toObject().value("StreamMask").toInt() & FLINK_MASK_AUDIO);
    const uint64_t before = soundBlocks();
    QTest::qWait(4000);
    const uint64_t blocks = soundBlocks() - before;
    // One channel gives about 4 * 25 = 100 blocks in the 4 s, all four would give about 400. The
    // limits allow for uneven timing and still tell the two apart, and silence as well.
    EXPECT_GE(blocks, 60u);
    EXPECT_LE(blocks, 140u);
}

// The recorder killed during a replay and started again on its address: the
// replay goes on where the view was, at its speed, direction and pause.
struct restart_row
{
    const char *name;
    // Speed 1 is twice the normal pace, which is why the test reckons with a rate of 2.0 for a row
    // whose speed is not 0.
    int speed;                 // CMD_SET_SPEED, 0 for none
    int direction;             // CMD_SET_DIRECTION
    bool paused;               // paused (and stepped once) before the kill
    bool polls;                // the page asks for the position (CMD_GET_PROGRESS) meanwhile
    bool stepThenPlay = false; // paused, stepped once and played again before the kill
};

// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes. It has to stay in the same namespace as restart_row.
void PrintTo(const restart_row &row, std::ostream *os)
{
    *os << row.name;
}

class PlaybackRecorderRestart : public playback_view_test,
                                public ::testing::WithParamInterface<restart_row>
{
protected:
    // The answer is the position the view knows at this moment. The query it sets off may only
    // show in a later call, so one call alone can be behind.
    qint64 playTime()
    {
        return command(CMD_GET_PROGRESS)
            .value("Data")
            .toObject()
            .value("PlayTime")
            .toVariant()
            .toLongLong();
    }
    // The view's position once the answers to its queries have settled.
    qint64 settledPlayTime()
    {
        // Asks seven times over at least 600 ms and returns the last answer. It does not check
        // that the position stopped changing, so the value only holds for a paused replay.
        qint64 last = playTime();
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(100);
            last = playTime();
        }
        return last;
    }
};

TEST_P(PlaybackRecorderRestart, ResumesAtTheShownPositionAndState)
{
    const restart_row &row = GetParam();
    const qint64 start = rangeStart().toSecsSinceEpoch();
    // The query starts 100 s into the range and the seek goes to 300 s. A resume at the range's
    // start, at the query's time or at the seek's replay can thus be told apart.
    ASSERT_EQ(command(CMD_START, queryData(QJsonArray{1, 2}, start + 100)).value("Result").toInt(),
              0);
    ASSERT_TRUE(waitPictures());
    // A seek after the start: the resume must not go back to the query's time.
    const qint64 seek = start + 300;
    command(CMD_SEEK, {{"SeekTime", seek}});
    ASSERT_TRUE(waitPlayTime([&](qint64 p) { return p >= seek && p < seek + 5; }));
    if (row.speed != 0)
        command(CMD_SET_SPEED, {{"Speed", row.speed}});
    if (row.direction != 0)
        command(CMD_SET_DIRECTION, {{"Direction", row.direction}});
    if (row.paused || row.stepThenPlay) {
        // The pause comes first, so that the step acts on a replay already told to stand still.
        command(CMD_PAUSE, {{"Pause", true}});
        command(CMD_STEP);
    }
    if (row.stepThenPlay) {
        // Gives the step time to take effect before the replay is played again.
        QTest::qWait(300);
        command(CMD_PAUSE, {{"Pause", false}});
    }
    // Let the replay run a few seconds.
    for (int i = 0; i < 30; ++i) {
        // Runs for about 3 s. In rows that do not poll, the view gets no position queries from the
        // page here, so its resume cannot depend on them.
        if (row.polls)
            playTime();
        QTest::qWait(100);
    }
    // The result is not used. The calls give the view time to take the last position answers
    // before the recorder goes down.
    if (row.paused)
        settledPlayTime();
    // Where the view is: the last picture the recorder sent it.
    const QVector<recorder_frame_record> sent = recorder.server()->frames().records();
    ASSERT_FALSE(sent.isEmpty());
    // Whole seconds, rounded down: a frame 303480 ms into the range counts as second 303. This is
    // why the checks against shown allow one second either way.
    const qint64 shown = sent.back().frame_ms / 1000;

    // Noted before the stop, so that the new recorder can listen where the client will look for
    // the old one.
    const uint16_t port = recorder.port();
    QElapsedTimer sinceKill;
    // Started before the stop, so the time the recorder is down counts towards how far the replay
    // may have moved.
    sinceKill.start();
    recorder.stop();
    // Down for a moment.
    for (int i = 0; i < 15; ++i) {
        if (row.polls)
            playTime();
        QTest::qWait(100);
    }
    recorder_options again = recorderOptions();
    again.port = port;
    QString error;
    ASSERT_TRUE(recorder.start(again, &error)) << error.toStdString();

    // The restarted recorder knows nothing: what it is told is the resume.
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_PLAYBACK).isEmpty(); }, 20000));
    EXPECT_TRUE(waitEvents([&] { return !received(FLINK_CMD_SEEK).isEmpty(); }, 5000));
    // The rest of the resume's requests are in once a later query is.
    EXPECT_TRUE(waitQueryReceived());
    const QVector<QJsonObject> seeks = received(FLINK_CMD_SEEK);
    ASSERT_FALSE(seeks.isEmpty()) << "the replay started again from the query's start";
    // The last seek counts, as it decides where the replay goes on. With shown at 303 s into the
    // range, 302 to 304 pass, while the query's 100 s would fail.
    const qint64 resumedAt = seekOf(seeks.back());
    EXPECT_GE(resumedAt, shown - 1) << "shown " << shown;
    EXPECT_LE(resumedAt, shown + 1) << "shown " << shown;

    // The first recorded frame sent after the resume's seek is from there.
    // Frames sent between the replay's start and the seek are from the range's
    // start, as the device was told; the seek's new serial drops them.
    if (!row.paused) {
        // The loop leaves the time of the last seek here. Paused rows skip this part, since no
        // running stream is expected from them.
        qint64 seekMs = -1;
        for (const recorder_event &e : recorder.server()->journal())
            if (e.kind == recorder_event::MESSAGE && e.command == FLINK_CMD_SEEK)
                seekMs = e.ms;
        ASSERT_GE(seekMs, 0);
        // Gives the second of the first frame sent later than the seek, or -1 while there is none.
        // A frame sent in the same millisecond is left out, as its order to the seek is unknown.
        // The cast keeps both return types equal.
        const auto sentAfterSeek = [&] {
            for (const recorder_frame_record &r : recorder.server()->frames().records())
                if (r.ms > seekMs)
                    return r.frame_ms / 1000;
            return qint64(-1);
        };
        ASSERT_TRUE(waitEvents([&] { return sentAfterSeek() >= 0; }, 10000));
        const qint64 firstSent = sentAfterSeek();
        EXPECT_GE(firstSent, shown - 1) << "shown " << shown;
        EXPECT_LE(firstSent, shown + 1) << "shown " << shown;
    }

    const QVector<QJsonObject> speeds = received(FLINK_CMD_SPEED);
    // No message counts as speed 0, because a resume at normal speed need not send one. Direction
    // and pause below are read the same way.
    const int speed =
        speeds.isEmpty() ? 0 : speeds.back().value("Data").toObject()["Speed"].toInt();
    EXPECT_EQ(speed, row.speed);
    const QVector<QJsonObject> directions = received(FLINK_CMD_DIRECTION);
    const int direction =
        directions.isEmpty() ? 0 : directions.back().value("Data").toObject()["Direction"].toInt();
    EXPECT_EQ(direction, row.direction);
    const QVector<QJsonObject> pauses = received(FLINK_CMD_PAUSE);
    const bool paused =
        !pauses.isEmpty() && pauses.back().value("Data").toObject()["Pause"].toBool();
    EXPECT_EQ(paused, row.paused);

    // The page's position comes back there too and stays with the replay.
    if (row.paused) {
        const qint64 after = settledPlayTime();
        EXPECT_GE(after, shown - 1);
        EXPECT_LE(after, shown + 1);
    } else {
        qint64 last = 0;
        EXPECT_TRUE(waitPlayTime([&](qint64 p) { return p != 0 && p >= shown - 1; }, 10000, &last));
        // No jump: at most the way the replay could go at its speed since.
        const double rate = row.speed == 0 ? 1.0 : 2.0;
        // Example: 6 s after the kill at rate 2.0, the position may be at most 2 + 12 = 14 s past
        // shown. The 2 s cover rounding and the age of the answer.
        EXPECT_LE(last, shown + 2 + qint64(rate * sinceKill.elapsed() / 1000.0))
            << "shown " << shown;
    }
    EXPECT_TRUE(view->isStarted());
}

// The two PageNotAsking rows repeat the first two without polling. Rows that leave out the last
// value get stepThenPlay as false.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackRecorderRestart,
    ::testing::Values(restart_row{"SpeedOne", 0, 0, false, true},
                      restart_row{"SpeedTwo", 1, 0, false, true},
                      restart_row{"SpeedTwoPausedAndStepped", 1, 0, true, true},
                      restart_row{"Backwards", 0, 1, false, true},
                      restart_row{"SpeedOnePageNotAsking", 0, 0, false, false},
                      restart_row{"SpeedTwoPageNotAsking", 1, 0, false, false},
                      restart_row{"SpeedTwoSteppedAndPlayedAgain", 1, 0, false, true, true}),
    [](const auto &info) { return std::string(info.param.name); });
