// Module commands of the playback views against the stand-in recorder.
#include "live_fixture.h"
#include "playback_fixture.h"

#include <client/common/device_login.h>
#include <client/device/flink_message.h>
#include <client/device/flink_playback_service.h>
#include <client/video/PlaybackWidget.h>
#include <client/video/VideoWnd.h>
#include <client/video/WndToolBar.h>
#include <client/widgets/PushButton.h>

#include <QJsonArray>
#include <QTest>

using namespace playback_test;
using live_test::logCount;
using live_test::waitEvents;

namespace {

// Builds the channel numbers 1 to n as a start command carries them. They count from 1, while the
// view reports channels from 0, so channelsUpTo(4) shows up in the view as channels 0, 1, 2 and 3.
QJsonArray channelsUpTo(int n)
{
    QJsonArray a;
    for (int i = 1; i <= n; ++i)
        a.append(i);
    return a;
}

class PlaybackCommands : public playback_view_test
{
};

} // namespace

// ---------------------------------------------------------------- start data

struct start_row
{
    const char *name;
    QJsonObject data;
    // Expected "Result" of the start command: 0 when it is accepted, -1 when it is refused. It
    // also picks which branch of the test runs.
    int result;
};

class PlaybackStartData : public playback_view_test, public ::testing::WithParamInterface<start_row>
{
};

// An accepted start has to reach the recorder with the same time strings. A refused one has to
// leave the view stopped, log once and leave no client in the service.
TEST_P(PlaybackStartData, AnswersAndReachesTheRecorderUnchanged)
{
    const start_row &row = GetParam();
    // The default of 99 matches neither expected result, so a reply with a missing or non-numeric
    // "Result" fails instead of passing as 0.
    EXPECT_EQ(command(CMD_START, row.data).value("Result").toInt(99), row.result);
    if (row.result == 0) {
        EXPECT_TRUE(view->isStarted());
        // The command reaches the recorder asynchronously. The wait has to be an ASSERT because
        // the next line calls first(), which needs a non-empty list.
        ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_PLAYBACK).isEmpty(); }, 10000));
        const QJsonObject sent = received(FLINK_CMD_PLAYBACK).first().value("Data").toObject();
        EXPECT_EQ(sent.value("StartTime").toString(), row.data.value("StartTime").toString());
        EXPECT_EQ(sent.value("EndTime").toString(), row.data.value("EndTime").toString());
    } else {
        EXPECT_FALSE(view->isStarted());
        EXPECT_EQ(logCount("Invalid quiry info:\n"), 1);
        EXPECT_EQ(flink_playback_service::instance().client(), nullptr);
    }
}

namespace {

// Takes the object by value, so the caller's copy stays as it was, and insert() replaces the value
// of a key that already exists. This lets many rows derive from kGood, each with its own change.
QJsonObject withKey(QJsonObject o, const char *key, const QJsonValue &v)
{
    o.insert(key, v);
    return o;
}

// The valid query the rows start from. It is built during static initialization, before main()
// runs, so queryData() must not depend on anything that is set up there.
const QJsonObject kGood = queryData(QJsonArray{1, 2});

} // namespace

// Most refused rows spoil one thing in kGood. "EndTooLong" has 15 digits instead of 14, while
// "StartWithSign" has 14 characters, so a check of the length alone would let it through.
// "StartAfterEnd" swaps the two times and reads both from the untouched kGood. The last argument
// turns the row names into test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackStartData,
    ::testing::Values(
        start_row{"Valid", kGood, 0},
        // A local time that daylight saving skips in many zones.
        start_row{"TimeInDaylightSavingGap",
                  QJsonObject{{"StartTime", "20260329023000"},
                              {"EndTime", "20260329024000"},
                              {"TrigType", 1},
                              {"Chns", QJsonArray{1}}},
                  0},
        start_row{"TrigTypeZero", withKey(kGood, "TrigType", 0), -1},
        start_row{"TrigTypeMissing",
                  QJsonObject{{"StartTime", kGood.value("StartTime")},
                              {"EndTime", kGood.value("EndTime")},
                              {"Chns", QJsonArray{1}}},
                  -1},
        start_row{"NoChannelKept", withKey(kGood, "Chns", QJsonArray{0, 17, "x"}), -1},
        start_row{"ChnsNotArray", withKey(kGood, "Chns", 1), -1},
        start_row{"StartEqualsEnd", withKey(kGood, "EndTime", kGood.value("StartTime")), -1},
        start_row{"StartAfterEnd",
                  withKey(withKey(kGood, "StartTime", kGood.value("EndTime")), "EndTime",
                          kGood.value("StartTime")),
                  -1},
        start_row{"StartNotATime", withKey(kGood, "StartTime", "abc"), -1},
        start_row{"StartAllZeros", withKey(kGood, "StartTime", "00000000000000"), -1},
        start_row{"EndMonth13", withKey(kGood, "EndTime", "20261301000000"), -1},
        start_row{"EndTooLong", withKey(kGood, "EndTime", "202601010010000"), -1},
        start_row{"StartWithSign", withKey(kGood, "StartTime", "+0260101000000"), -1}),
    [](const ::testing::TestParamInfo<start_row> &info) { return std::string(info.param.name); });

// ----------------------------------------------------------- kept channels

struct chns_row
{
    const char *name;
    QJsonArray chns;
    // Channel count put into the login. Requested numbers above it are dropped.
    int chnNum;
    // Upper limit for the channels kept from one query, counted after repeats and unusable numbers
    // are gone.
    int playbackNum;
    // Expected channels in the order of the request, counted from 0.
    std::vector<int> kept;
    int tiles; // cells of the first layout
};

class PlaybackChannels : public playback_view_test, public ::testing::WithParamInterface<chns_row>
{
protected:
    // Replaces the login's limits with those of the row, so each row runs against its own device
    // size.
    void adjustLogin(device_login_info &login) const override
    {
        login.ChnNum = GetParam().chnNum;
        login.PlaybackNum = GetParam().playbackNum;
    }
};

TEST_P(PlaybackChannels, KeepsEachUsableChannelOnceUpToThePlaybackCount)
{
    const chns_row &row = GetParam();
    ASSERT_EQ(command(CMD_START, queryData(row.chns)).value("Result").toInt(), 0);
    EXPECT_EQ(view->channels(), row.kept);
    ASSERT_EQ(int(view->splitConfig().wnds.size()), row.tiles);
    // Stops at the shorter of the two lists, since a layout may have more cells than channels.
    // Each pair is checked both ways: the tile knows its channel, and the channel leads back to
    // its tile.
    for (size_t i = 0; i < row.kept.size() && int(i) < row.tiles; ++i) {
        EXPECT_EQ(view->wnds()[i]->chn(), row.kept[i]);
        EXPECT_EQ(view->channelWnd(row.kept[i]), int(i));
    }
}

// In "RepeatedAndOutOfRange" the second 1 is a repeat and 40 exceeds 32 channels, which leaves
// only channel 0. In "RepeatsDoNotCount" the limit is 2: the extra 2s use up none of it, so 2 and
// 5 are kept as channels 1 and 4, and 6 no longer fits. Two kept channels still get a layout of
// four cells.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackChannels,
    ::testing::Values(chns_row{"RepeatedAndOutOfRange", QJsonArray{1, 1, 40}, 32, 16, {0}, 1},
                      chns_row{"OrderKept", QJsonArray{3, 1, 2}, 16, 16, {2, 0, 1}, 4},
                      chns_row{"MoreThanPlaybackNum", channelsUpTo(10), 16, 4, {0, 1, 2, 3}, 4},
                      chns_row{"RepeatsDoNotCount", QJsonArray{2, 2, 2, 5, 6}, 16, 2, {1, 4}, 4}),
    [](const ::testing::TestParamInfo<chns_row> &info) { return std::string(info.param.name); });

// Tiles for the query's layout even when the login has fewer live windows.
class PlaybackFewLiveTiles : public playback_view_test
{
protected:
    // Sets the live count below the playback count, so a view that sized its tiles by LiveNum
    // would own 4 instead of the 9 expected here.
    void adjustLogin(device_login_info &login) const override
    {
        login.LiveNum = 4;
        login.PlaybackNum = 9;
    }
};

TEST_F(PlaybackFewLiveTiles, OwnsTilesForTheLargestQuery)
{
    EXPECT_EQ(int(view->wnds().size()), 9);
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(9))).value("Result").toInt(), 0);
    EXPECT_EQ(view->splitConfig().wnds.size(), 9u);
    // A split number above the tile count is still answered with 0. The refusal shows only in the
    // log and in the unchanged split number.
    EXPECT_EQ(command(CMD_SET_SPLIT_NUM, {{"SplitNum", 16}}).value("Result").toInt(), 0);
    EXPECT_EQ(view->splitNum(), 9);
    EXPECT_EQ(logCount("Invalid split num 16."), 1);
}

// ------------------------------------------------------------ plain commands

TEST_F(PlaybackCommands, PositionBeforeStartIsZeroAndSecondStartIsRefused)
{
    QJsonObject reply = command(CMD_GET_PROGRESS);
    // The default of -1 here and for "PlayTime" tells a missing field from a real 0.
    EXPECT_EQ(reply.value("Result").toInt(-1), 0);
    EXPECT_EQ(reply.value("Data").toObject().value("PlayTime").toInt(-1), 0);
    ASSERT_EQ(command(CMD_START, queryData({1})).value("Result").toInt(), 0);
    // A start while running is refused with -1, so a new query needs a stop first. The last lines
    // show that a stopped view, whose client is gone, accepts a start again.
    EXPECT_EQ(command(CMD_START, queryData({1})).value("Result").toInt(), -1);
    EXPECT_EQ(logCount("Already started."), 1);
    EXPECT_EQ(command(CMD_STOP).value("Result").toInt(-1), 0);
    EXPECT_FALSE(view->isStarted());
    EXPECT_EQ(flink_playback_service::instance().client(), nullptr);
    EXPECT_EQ(command(CMD_START, queryData({1})).value("Result").toInt(), 0);
}

TEST_F(PlaybackCommands, UnknownCommandGetsAnEmptyObject)
{
    // An unknown command does not get the usual reply with "Module", "Command" and "Result". The
    // caller receives an empty object, and the number goes to the log.
    EXPECT_TRUE(command(999).isEmpty());
    EXPECT_EQ(logCount("Unknow cmd 999."), 1);
    // A request without a "Command" key takes the same path and is logged as 1002.
    EXPECT_TRUE(view->handleRequest(QJsonObject{{"Module", 1}}).isEmpty());
    EXPECT_EQ(logCount("Unknow cmd 1002."), 1);
}

TEST_F(PlaybackCommands, ReplyEchoesTheRequestWithResultAndData)
{
    // The step is sent without a start before it. It is still answered with 0, and "Data" is
    // present as an object.
    const QJsonObject reply = command(CMD_STEP);
    EXPECT_EQ(reply.value("Module").toInt(), 1);
    EXPECT_EQ(reply.value("Command").toInt(), CMD_STEP);
    EXPECT_EQ(reply.value("Result").toInt(-1), 0);
    EXPECT_TRUE(reply.value("Data").isObject());
}

TEST_F(PlaybackCommands, ControlsTravelUnchangedToTheRecorder)
{
    ASSERT_EQ(command(CMD_START, queryData({1, 2})).value("Result").toInt(), 0);
    // Five minutes into the recorded range, in seconds since the epoch.
    const qint64 t = rangeStart().toSecsSinceEpoch() + 300;
    EXPECT_EQ(command(CMD_SEEK, {{"SeekTime", t}}).value("Result").toInt(), 0);
    EXPECT_EQ(command(CMD_SET_SPEED, {{"Speed", -2}}).value("Result").toInt(), 0);
    EXPECT_EQ(command(CMD_SET_DIRECTION, {{"Direction", 1}}).value("Result").toInt(), 0);
    EXPECT_EQ(command(CMD_PAUSE, {{"Pause", true}}).value("Result").toInt(), 0);
    EXPECT_EQ(command(CMD_STEP).value("Result").toInt(), 0);
    // Step is sent last, so its arrival is taken to mean that the seek, speed, direction and pause
    // commands before it have arrived too. The calls to last() below rely on that.
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_STEP).isEmpty(); }, 10000));
    // Goes through QVariant to read the time as a 64-bit integer, because QJsonValue::toInt()
    // cannot return values beyond the range of int.
    EXPECT_EQ(received(FLINK_CMD_SEEK)
                  .last()
                  .value("Data")
                  .toObject()
                  .value("SeekTime")
                  .toVariant()
                  .toLongLong(),
              t);
    EXPECT_EQ(received(FLINK_CMD_SPEED).last().value("Data").toObject().value("Speed").toInt(), -2);
    EXPECT_EQ(
        received(FLINK_CMD_DIRECTION).last().value("Data").toObject().value("Direction").toInt(),
        1);
    // The view is already paused when the step comes, so the step adds no second pause command.
    EXPECT_EQ(received(FLINK_CMD_PAUSE).size(), 1);
    EXPECT_EQ(view->speed(), -2);
}

// Seeking before the range and at 64-bit values keeps every bit.
TEST_F(PlaybackCommands, SeekTimeIsReadAsSixtyFourBits)
{
    // The value is 1099511627783, whose low 32 bits are just 7, so any cut to 32 bits on the way
    // would be plain to see. It also stays below 2^53, so a JSON number stored as a double holds
    // it exactly.
    const qint64 t = (qint64(1) << 40) + 7;
    EXPECT_EQ(command(CMD_START, withKey(queryData({1}), "SeekTime", t)).value("Result").toInt(),
              0);
    // A "SeekTime" inside the start data makes the view send a seek command of its own, which is
    // what this waits for.
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_SEEK).isEmpty(); }, 10000));
    EXPECT_EQ(received(FLINK_CMD_SEEK)
                  .first()
                  .value("Data")
                  .toObject()
                  .value("SeekTime")
                  .toVariant()
                  .toLongLong(),
              t);
}

TEST_F(PlaybackCommands, PauseAsNonBooleanReadsAsFalse)
{
    ASSERT_EQ(command(CMD_START, queryData({1})).value("Result").toInt(), 0);
    command(CMD_PAUSE, {{"Pause", true}});
    EXPECT_TRUE(view->isPaused());
    // The number 1 is not a JSON boolean, so it reads as false and resumes the paused view.
    command(CMD_PAUSE, {{"Pause", 1}});
    EXPECT_FALSE(view->isPaused());
    // The string "true" reads as false as well. The view is already playing by then, so this is
    // the one command of the three that changes nothing and logs the "no change" line.
    command(CMD_PAUSE, {{"Pause", "true"}});
    EXPECT_FALSE(view->isPaused());
    EXPECT_EQ(logCount("Pause status no change 0."), 1);
}

// --------------------------------------------------- seek, pause, step state

// The rows' code for a pause command that resumes.
constexpr int kResume = -CMD_PAUSE;

struct state_row
{
    const char *name;
    int module;
    std::vector<int> commands; // kResume: a pause command with "Pause" false
    bool paused;
    // Counts pause and resume messages alike, since both travel as FLINK_CMD_PAUSE.
    int pauses; // pause commands the recorder got
};

class PlaybackPauseState : public playback_view_test,
                           public ::testing::WithParamInterface<state_row>
{
protected:
    // Lets each row choose the kind of view: 1 is the full view and 16 the plain one. They differ
    // in whether a seek ends a pause.
    int moduleType() const override { return GetParam().module; }
};

TEST_P(PlaybackPauseState, FollowsTheCommands)
{
    const state_row &row = GetParam();
    ASSERT_EQ(command(CMD_START, queryData({1})).value("Result").toInt(), 0);
    for (int c : row.commands) {
        // Both codes become the same command. The comparison supplies the flag: true for
        // CMD_PAUSE, false for kResume.
        if (c == CMD_PAUSE || c == kResume)
            command(CMD_PAUSE, {{"Pause", c == CMD_PAUSE}});
        else if (c == CMD_SEEK)
            command(CMD_SEEK, {{"SeekTime", rangeStart().toSecsSinceEpoch() + 60}});
        else
            command(c);
    }
    EXPECT_EQ(view->isPaused(), row.paused);
    command(CMD_GET_PROGRESS); // queued behind the others: once answered, all have arrived
    ASSERT_TRUE(waitEvents([&] { return !received(FLINK_CMD_PROGRESS).isEmpty(); }, 10000));
    EXPECT_EQ(received(FLINK_CMD_PAUSE).size(), row.pauses);
}

// In "PlainViewResumesAfterSeek" the pause is one message and the resume that the seek brings
// about is the second. In "StepPauses" no pause is commanded, but a step during playback pauses
// first and so sends one. Once paused, further steps or pauses send none, so {CMD_PAUSE, CMD_STEP,
// CMD_STEP} still counts 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackPauseState,
    ::testing::Values(
        state_row{"FullViewStaysPausedAfterSeek", 1, {CMD_PAUSE, CMD_SEEK}, true, 1},
        state_row{"PlainViewResumesAfterSeek", 16, {CMD_PAUSE, CMD_SEEK}, false, 2},
        state_row{"SeekWhilePlayingKeepsPlaying", 16, {CMD_SEEK}, false, 0},
        state_row{"StepPauses", 1, {CMD_STEP}, true, 1},
        state_row{"StepWhilePausedSendsNoPause", 1, {CMD_PAUSE, CMD_STEP, CMD_STEP}, true, 1},
        state_row{"PauseTwiceIsOnePause", 1, {CMD_PAUSE, CMD_PAUSE}, true, 1},
        state_row{"ResumeAfterStep", 16, {CMD_STEP, kResume}, false, 2}),
    [](const ::testing::TestParamInfo<state_row> &info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ layouts

struct mask_row
{
    const char *name;
    int channels;
    int splitNum;
    // Expected stream mask by channel, counted from 0. Only channels of the query appear, not
    // empty cells.
    std::map<unsigned, unsigned> masks;
};

class PlaybackMasks : public playback_view_test, public ::testing::WithParamInterface<mask_row>
{
};

TEST_P(PlaybackMasks, AskForMainOnlyForALargeCellAndAlwaysForSoundAndAnalytics)
{
    const mask_row &row = GetParam();
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(row.channels))).value("Result").toInt(), 0);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", row.splitNum}});
    EXPECT_EQ(view->streamMasks(), row.masks);
    // What the recorder was last asked for, by start or by the layout change.
    ASSERT_TRUE(waitEvents(
        [&] {
            // Gathers both kinds of message only to see whether anything has arrived yet, because
            // last() below needs a non-empty list.
            QVector<QJsonObject> sent = received(FLINK_CMD_SET_STREAMS);
            sent += received(FLINK_CMD_PLAYBACK);
            if (sent.isEmpty())
                return false;
            // A stream change comes after the start and overrides it, so it is preferred. If the
            // layout was already the wanted one, there may be no such message, and the start
            // command's own configuration counts.
            const QJsonArray config =
                (received(FLINK_CMD_SET_STREAMS).isEmpty() ? received(FLINK_CMD_PLAYBACK).last()
                                                           : received(FLINK_CMD_SET_STREAMS).last())
                    .value("Data")
                    .toObject()
                    .value("StreamConfig")
                    .toArray();
            // Collected into a map so that the order of the entries does not matter. A mismatch
            // returns false and the wait goes on, so an earlier configuration does not fail the
            // test; only the timeout does.
            std::map<unsigned, unsigned> got;
            for (const QJsonValue &v : config)
                got[unsigned(v.toObject().value("Channel").toInt())] =
                    unsigned(v.toObject().value("StreamMask").toDouble());
            return got == row.masks;
        },
        10000));
}

// The single window has bit 1 where the smaller cells have bit 2, while bits 4 and 8 are in every
// mask: 13 against 14. With five channels in six cells, the empty cell adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackMasks,
    ::testing::Values(
        mask_row{"OneWindow", 1, 1, {{0, 1 | 4 | 8}}},
        mask_row{
            "FourWindows", 4, 4, {{0, 2 | 4 | 8}, {1, 2 | 4 | 8}, {2, 2 | 4 | 8}, {3, 2 | 4 | 8}}},
        mask_row{"SixWindowsOfFiveChannels",
                 5,
                 6,
                 {{0, 2 | 4 | 8}, {1, 2 | 4 | 8}, {2, 2 | 4 | 8}, {3, 2 | 4 | 8}, {4, 2 | 4 | 8}}}),
    [](const ::testing::TestParamInfo<mask_row> &info) { return std::string(info.param.name); });

struct page_row
{
    const char *name;
    // 0 means the view is never started, which tests paging while stopped.
    int channels;
    int splitNum;
    std::vector<int> commands;
    // Index of the channel in the first cell, not a page number.
    int pageStart;
    // Channel of each cell in order, with -1 for an empty one.
    std::vector<int> shown;
};

class PlaybackPaging : public playback_view_test, public ::testing::WithParamInterface<page_row>
{
};

TEST_P(PlaybackPaging, DoesNotWrap)
{
    const page_row &row = GetParam();
    if (row.channels > 0) {
        ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(row.channels))).value("Result").toInt(),
                  0);
    }
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", row.splitNum}});
    // Paging past either end is still answered with 0, so only the page start and the cells show
    // that nothing moved.
    for (int c : row.commands)
        EXPECT_EQ(command(c).value("Result").toInt(-1), 0);
    EXPECT_EQ(view->pageStart(), row.pageStart);
    std::vector<int> shown;
    for (const SplitCell &cell : view->splitConfig().wnds)
        shown.push_back(cell.chn);
    EXPECT_EQ(shown, row.shown);
}

// The page start is capped at the channel count less the cell count. With 6 channels and 4 cells,
// a step from 0 would reach 4 but stops at 2, so the last page shows 2 to 5 with no empty cells.
// With 8 channels it stops at 4, which is why a second step changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackPaging,
    ::testing::Values(
        page_row{"NextTwiceKeepsLastPage", 8, 4, {CMD_NEXT_PAGE, CMD_NEXT_PAGE}, 4, {4, 5, 6, 7}},
        page_row{"PrevReturnsToFirst", 8, 4, {CMD_NEXT_PAGE, CMD_PREV_PAGE}, 0, {0, 1, 2, 3}},
        page_row{"PrevOnFirstStays", 8, 4, {CMD_PREV_PAGE}, 0, {0, 1, 2, 3}},
        page_row{"LastPageIsFull", 6, 4, {CMD_NEXT_PAGE}, 2, {2, 3, 4, 5}},
        page_row{"NineCells", 8, 9, {}, 0, {0, 1, 2, 3, 4, 5, 6, 7, -1}},
        page_row{"WhileStopped", 0, 4, {CMD_NEXT_PAGE, CMD_PREV_PAGE}, 0, {-1, -1, -1, -1}}),
    [](const ::testing::TestParamInfo<page_row> &info) { return std::string(info.param.name); });

// 36 is more than the view's tiles, and 7 is not a layout it offers. Both are answered with 0,
// logged once each, and leave the layout of 8 that the start chose.
TEST_F(PlaybackCommands, SplitAboveTheTilesOrUnsupportedIsRefused)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(8))).value("Result").toInt(), 0);
    EXPECT_EQ(view->splitNum(), 8);
    EXPECT_EQ(command(CMD_SET_SPLIT_NUM, {{"SplitNum", 36}}).value("Result").toInt(), 0);
    EXPECT_EQ(command(CMD_SET_SPLIT_NUM, {{"SplitNum", 7}}).value("Result").toInt(), 0);
    EXPECT_EQ(view->splitNum(), 8);
    EXPECT_EQ(view->splitConfig().wnds.size(), 8u);
    EXPECT_EQ(logCount("Invalid split num 36."), 1);
    EXPECT_EQ(logCount("Invalid split num 7."), 1);
}

// No split number has been set and no query started, so there is no layout at all. This differs
// from the "WhileStopped" row, where the split command creates four empty cells first.
TEST_F(PlaybackCommands, PagingWithoutWindowCountWhileStoppedDoesNothing)
{
    EXPECT_EQ(command(CMD_NEXT_PAGE).value("Result").toInt(-1), 0);
    EXPECT_EQ(command(CMD_PREV_PAGE).value("Result").toInt(-1), 0);
    EXPECT_TRUE(view->splitConfig().wnds.empty());
}

TEST_F(PlaybackCommands, DoubleClickGoesToOneWindowAndBackToTheSamePage)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(8))).value("Result").toInt(), 0);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    command(CMD_NEXT_PAGE);
    ASSERT_EQ(view->pageStart(), 4);
    // The argument is a cell of the current page, not a channel: cell 2 on the page that starts at
    // 4 holds channel 6.
    view->wndDbClickedSlot(2);
    ASSERT_EQ(view->splitConfig().wnds.size(), 1u);
    EXPECT_EQ(view->splitConfig().wnds[0].chn, 6);
    // In the single layout the only cell is 0. A double click there restores both the earlier
    // split number and the page start, not the first page.
    view->wndDbClickedSlot(0);
    EXPECT_EQ(view->splitNum(), 4);
    EXPECT_EQ(view->pageStart(), 4);
    EXPECT_EQ(view->splitConfig().wnds[0].chn, 4);
}

// ------------------------------------------------------------ focus, toolbar

TEST_F(PlaybackCommands, ClickFocusesTheTileAndShowsTheToolbarInsideTheView)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(4))).value("Result").toInt(), 0);
    // Runs the event loop for a moment, so pending show and layout events are handled before the
    // click and the position checks.
    QTest::qWait(50);
    view->onWndClicked(3);
    EXPECT_EQ(view->focusedWndIdx(), 3);
    EXPECT_EQ(view->focusedChn(), 3);
    WndToolBar *bar = view->toolBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->smartBtn->isVisible());
    EXPECT_FALSE(bar->cancelZoomBtn->isVisible());
    EXPECT_FALSE(bar->audioBtn->isVisible());
    EXPECT_FALSE(bar->talkingBtn->isVisible());
    // x() of a top-level window is in screen coordinates, so the view's corner is mapped to the
    // screen before the two are compared.
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    EXPECT_GE(bar->x(), origin.x());
    EXPECT_LE(bar->x() + bar->width(), origin.x() + view->width());
    // Focus stays on its channel through a layout change.
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 6}});
    // Channel 3 also sits in cell 3 of the six-cell layout, so both values stay the same. The
    // toolbar is hidden by the change, although the focus remains.
    EXPECT_EQ(view->focusedChn(), 3);
    EXPECT_EQ(view->focusedWndIdx(), 3);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(PlaybackCommands, SmartToggleChangesNoMask)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(4))).value("Result").toInt(), 0);
    view->onWndClicked(1);
    // A copy rather than a reference, so the comparison below is against the masks from before the
    // toggle.
    const flink_stream_map before = view->streamMasks();
    view->toggleSmart();
    EXPECT_TRUE(view->toolBar()->smartBtn->isChecked());
    // The tooltip names what the next click will do: hide the rules and results while they are
    // shown, show them while they are hidden. QString decodes the literal as UTF-8, so this source
    // has to stay in that encoding.
    EXPECT_EQ(view->toolBar()->smartBtn->toolTip(), QString("隐藏AI智能规则和结果"));
    EXPECT_EQ(view->streamMasks(), before);
    view->toggleSmart();
    EXPECT_EQ(view->toolBar()->smartBtn->toolTip(), QString("显示AI智能规则和结果"));
}

class PlaybackPlainCommands : public playback_view_test
{
protected:
    // Runs the same commands against the plain view instead of the full one.
    int moduleType() const override { return 16; }
};

TEST_F(PlaybackPlainCommands, NoFocusToolbarOrLabels)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(4))).value("Result").toInt(), 0);
    QTest::qWait(50);
    // The plain view ignores the click: the focused index stays 0 instead of moving to 2, and no
    // toolbar appears.
    view->onWndClicked(2);
    EXPECT_EQ(view->focusedWndIdx(), 0);
    EXPECT_FALSE(view->toolBar()->isVisible());
    // Sound belongs to the first tile's channel.
    EXPECT_EQ(view->focusedChn(), 0);
    for (VideoWnd *tile : shownTiles())
        EXPECT_EQ(labelPixels(tile), 0) << tile->wndIdx();
}

// Counterpart to the plain view's test. It shows that labelPixels() does find labels when they are
// drawn, which gives the zero expected there its meaning.
TEST_F(PlaybackCommands, FullViewShowsLabels)
{
    ASSERT_EQ(command(CMD_START, queryData(channelsUpTo(4))).value("Result").toInt(), 0);
    QTest::qWait(50);
    for (VideoWnd *tile : shownTiles())
        EXPECT_GT(labelPixels(tile), 0) << tile->wndIdx();
}
