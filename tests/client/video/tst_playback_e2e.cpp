// The playback views end to end, as a new user sees them: a fixture page in
// Chromium starts a client through the service, logs in to the stand-in
// recorder program and queries four channels over ten minutes; the replay is
// then steered through the service, what the stand-in sent is read from its
// journal and what shows from grabs of the root window.
#include "e2e_browser_session.h"
#include "e2e_desktop.h"
#include "recorder_journal.h"

#include <support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <cstdio>
#include <map>
#include <ostream>

using namespace e2e_test;

namespace {

const QDateTime kStart(QDate(2026, 1, 1), QTime(0, 0, 0), Qt::UTC);
constexpr int kClipFrames = 50; // 2 s at 25 frames/s

class PlaybackEndToEnd : public browser_session_test
{
protected:
    virtual int module() const { return 1; }
    QString pageName() const override { return "e2e_playback.html"; }
    QStringList pageFiles() const override { return {"e2e_client.js"}; }
    QString pageQuery() const override
    {
        return QString("module=%1&chns=1,2,3,4&start=%2&end=%3&trig=1")
            .arg(module())
            .arg(kStart.toString("yyyyMMddhhmmss"), kStart.addSecs(600).toString("yyyyMMddhhmmss"));
    }
    QStringList recorderArgs() const override { return {"--journal"}; }

    QJsonObject pb(int code, const QJsonObject &data = {}) { return command(code, module(), data); }
    qint64 playTime()
    {
        return pb(208).value("Data").toObject().value("PlayTime").toVariant().toLongLong();
    }
    // The position answers the query before: ask, wait for the stand-in to
    // have the query and for the client to have taken an answer to each
    // query the stand-in has (its log says so for every answer; the
    // stand-in answers at once, but the client reads it on its next
    // connection tick, which a command through the service may overtake),
    // then ask again.
    qint64 freshPlayTime()
    {
        const int mark = lastLine();
        playTime();
        EXPECT_GE(waitMessage(11, {}, mark), 0);
        const int queries = queryCount();
        EXPECT_TRUE(waitAlive([&] { return answersTaken() >= queries; }, 10000))
            << answersTaken() << " answers to " << queries << " position queries";
        return playTime();
    }
    int queryCount()
    {
        int n = 0;
        for (const journal_line &l : journal())
            n += !l.frame && l.command == 11 ? 1 : 0;
        return n;
    }
    // Answers to the position query the client took, from its own log.
    int answersTaken()
    {
        int n = 0;
        for (const QFileInfo &f :
             QDir(install->binDir() + "/log").entryInfoList({"C*.log"}, QDir::Files)) {
            const QByteArray text = test_support::read_file(f.filePath());
            n += text.count("]:m_play_time ") + text.count("]:Progress asked before seek");
        }
        return n;
    }
    std::vector<journal_line> journal() { return parseJournal(recorderOutput()); }
    int lastLine() { return int(journal().size()) - 1; }
    // Index of the last message of the command in the journal, once there
    // is one after the line at index after.
    int waitMessage(int command, const std::function<bool(const QJsonObject &)> &cond = {},
                    int after = -1)
    {
        int index = -1;
        waitAlive(
            [&] {
                index = lastMessage(journal(), command, cond);
                return index > after;
            },
            10000);
        return index > after ? index : -1;
    }
    // Video frames sent after the message at index, once each of the four
    // channels has at least count of them.
    std::map<unsigned, std::vector<journal_line>> waitFramesAfter(int index, size_t count,
                                                                  int timeout_ms = 10000)
    {
        std::map<unsigned, std::vector<journal_line>> byChannel;
        waitAlive(
            [&] {
                byChannel.clear();
                for (const journal_line &f : videoFramesAfter(journal(), index))
                    byChannel[f.channel].push_back(f);
                if (byChannel.size() < 4)
                    return false;
                for (const auto &c : byChannel)
                    if (c.second.size() < count)
                        return false;
                return true;
            },
            timeout_ms);
        return byChannel;
    }
    // Recording time per wall time of channel 0's frames sent after the
    // message at index, over about 2.5 s once the first half second passed.
    double rateAfter(int index)
    {
        QThread::msleep(3000);
        keepAlive();
        std::vector<journal_line> frames;
        for (const journal_line &f : videoFramesAfter(journal(), index))
            if (f.channel == 0)
                frames.push_back(f);
        if (frames.size() < 2)
            return 0;
        const journal_line *first = nullptr;
        for (const journal_line &f : frames)
            if (f.ms >= frames.front().ms + 500) {
                first = &f;
                break;
            }
        const journal_line &last = frames.back();
        if (!first || last.ms <= first->ms)
            return 0;
        return double(last.time_ms - first->time_ms) / double(last.ms - first->ms);
    }
    bool holdsStill(int afterIndex, const std::vector<int> &frames, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            keepAlive();
            if (!videoFramesAfter(journal(), afterIndex).empty())
                return false;
            if (cellFrames(window(), channelRange(0, 4)) != frames)
                return false;
            QThread::msleep(200);
        }
        return true;
    }
    // What the stand-in got and sent after the line at index: the commands,
    // and the video frames as channel, stream, recording time after t_ms
    // ("k" for a key frame) and when sent.
    std::string sentAfter(int index, qint64 t_ms)
    {
        const std::vector<journal_line> lines = journal();
        std::string text;
        for (size_t i = size_t(std::max(0, index + 1)); i < lines.size(); ++i) {
            const journal_line &l = lines[i];
            if (!l.frame)
                text += " cmd" + std::to_string(l.command);
            else if (l.stream <= 1)
                text += " ch" + std::to_string(l.channel) + "s" + std::to_string(l.stream) + ":" +
                        std::to_string(l.time_ms - t_ms) + (l.key ? "k" : "") + "@" +
                        std::to_string(l.ms);
        }
        return text;
    }
    bool showsFrames(const std::vector<int> &frames)
    {
        return waitAlive(
            [&] {
                lastCodes = cellFrames(window(), channelRange(0, 4));
                return lastCodes == frames;
            },
            10000);
    }
    // Clicks into the first tile; true when the client opens another window
    // (the toolbar) within timeout_ms.
    bool clickOpensWindow(int timeout_ms)
    {
        const int windows = clientWindowCount(x.display());
        const QRect w = clientWindow(x.display());
        const QProcessEnvironment env = displayEnv(x.display());
        test_support::run("xdotool",
                          {"mousemove", QString::number(w.x() + w.width() / 4),
                           QString::number(w.y() + w.height() / 4), "click", "1"},
                          10000, env);
        return waitAlive([&] { return clientWindowCount(x.display()) > windows; }, timeout_ms);
    }
};

class PlainPlaybackEndToEnd : public PlaybackEndToEnd
{
protected:
    int module() const override { return 16; }
};

bool seekTo(const QJsonObject &message, qint64 t)
{
    return message.value("Data").toObject().value("SeekTime").toVariant().toLongLong() == t;
}

} // namespace

TEST_F(PlaybackEndToEnd, PageQueriesFourChannelsAndTheServiceSteersTheReplay)
{
    ASSERT_EQ(pageResult, 0);
    const std::vector<int> four = channelRange(0, 4);
    ASSERT_TRUE(showsChannels(four)) << codesText(lastCodes);

    // Paused: nothing more is sent and the pictures stay.
    int mark = lastLine();
    EXPECT_EQ(pb(204, {{"Pause", true}}).value("Result").toInt(-9), 0);
    const int paused = waitMessage(8, {}, mark);
    ASSERT_GE(paused, 0);
    QThread::msleep(300);
    const std::vector<int> still = cellFrames(window(), four);
    EXPECT_TRUE(holdsStill(paused, still, 2000)) << codesText(still);

    // Seek while paused (the full view stays paused): the position answers
    // the seek time, and a step shows the key frames at it.
    const qint64 t = kStart.toSecsSinceEpoch() + 301;
    mark = lastLine();
    EXPECT_EQ(pb(203, {{"SeekTime", t}}).value("Result").toInt(-9), 0);
    const int seek = waitMessage(
        6, [&](const QJsonObject &m) { return seekTo(m, t); }, mark);
    ASSERT_GE(seek, 0);
    EXPECT_TRUE(waitAlive([&] { return playTime() == t; }, 5000));
    pb(205);
    auto sent = waitFramesAfter(seek, 1);
    ASSERT_EQ(sent.size(), 4u);
    for (const auto &c : sent) {
        EXPECT_TRUE(c.second.front().key) << c.first;
        EXPECT_EQ(c.second.front().time_ms, t * 1000) << c.first;
    }
    const int atT = int((301 * 25) % kClipFrames);
    EXPECT_TRUE(showsFrames({atT, atT, atT, atT}))
        << codesText(lastCodes) << sentAfter(mark, t * 1000);
    EXPECT_EQ(playTime(), t);

    // Each step: exactly one more picture per channel, the next one.
    const int stepped = lastMessage(journal(), 7);
    pb(205);
    const int step = waitMessage(7, {}, stepped);
    ASSERT_GE(step, 0);
    sent = waitFramesAfter(step, 1);
    QThread::msleep(1000);
    sent = waitFramesAfter(step, 1);
    for (const auto &c : sent) {
        EXPECT_EQ(c.second.size(), 1u) << c.first;
        EXPECT_EQ(c.second.front().time_ms, t * 1000 + 40) << c.first;
    }
    EXPECT_TRUE(showsFrames({atT + 1, atT + 1, atT + 1, atT + 1}))
        << codesText(lastCodes) << sentAfter(mark, t * 1000);

    // Moving and resizing the window while paused sends nothing and keeps
    // the pictures.
    const int beforeMove = lastLine();
    placeWindow(40, 30, 900, 500);
    QThread::msleep(500);
    placeWindow(10, 20, 960, 540);
    ASSERT_TRUE(
        test_support::wait_until([&] { return clientWindow(x.display()).width() == 960; }, 10000));
    EXPECT_TRUE(holdsStill(beforeMove, {atT + 1, atT + 1, atT + 1, atT + 1}, 1500))
        << codesText(cellFrames(window(), four));
    EXPECT_EQ(playTime(), t);

    // Speed 2 plays four times as fast as the wall clock, -2 a quarter.
    pb(204, {{"Pause", false}});
    struct
    {
        int speed;
        double low, high;
    } rates[] = {{2, 3.0, 5.0}, {-2, 0.15, 0.35}, {0, 0.8, 1.25}};
    for (const auto &r : rates) {
        mark = lastLine();
        pb(206, {{"Speed", r.speed}});
        const int index = waitMessage(9, {}, mark);
        ASSERT_GE(index, 0);
        const double rate = rateAfter(index);
        EXPECT_GE(rate, r.low) << r.speed;
        EXPECT_LE(rate, r.high) << r.speed;
    }

    // Backwards: key frames with falling times, and a falling position.
    mark = lastLine();
    pb(207, {{"Direction", 1}});
    const int back = waitMessage(10, {}, mark);
    ASSERT_GE(back, 0);
    const qint64 before = freshPlayTime();
    sent = waitFramesAfter(back, 3);
    EXPECT_EQ(sent.size(), 4u);
    for (const auto &c : sent) {
        for (size_t i = 0; i < c.second.size(); ++i) {
            EXPECT_TRUE(c.second[i].key) << c.first;
            if (i > 0) {
                EXPECT_LT(c.second[i].time_ms, c.second[i - 1].time_ms) << c.first;
            }
        }
    }
    qint64 now = before;
    EXPECT_TRUE(waitAlive(
        [&] {
            now = playTime();
            return now < before - 1;
        },
        8000))
        << before << " " << now;
    pb(207, {{"Direction", 0}});
    QThread::msleep(1000);
    const qint64 p1 = freshPlayTime();
    QThread::msleep(2000);
    const qint64 p2 = freshPlayTime();
    EXPECT_GE(p2 - p1, 1);
    EXPECT_LE(p2 - p1, 4);

    // The plain view may not take the replay over; this one plays on.
    const QJsonObject query{{"StartTime", kStart.toString("yyyyMMddhhmmss")},
                            {"EndTime", kStart.addSecs(600).toString("yyyyMMddhhmmss")},
                            {"TrigType", 1},
                            {"Chns", QJsonArray{5, 6}}};
    EXPECT_EQ(command(100, 16, query).value("Result").toInt(-9), -1);
    const int afterRefusal = lastLine();
    sent = waitFramesAfter(afterRefusal, 10);
    EXPECT_EQ(sent.size(), 4u);
    // The refused command showed the plain view; the page's next command to
    // the full view brings it back.
    playTime();
    EXPECT_TRUE(showsChannels(four)) << codesText(lastCodes);

    // A click focuses a tile and shows the toolbar.
    EXPECT_TRUE(clickOpensWindow(5000));

    EXPECT_EQ(pb(101).value("Result").toInt(-9), 0);
}

TEST_F(PlainPlaybackEndToEnd, SameReplayWithoutToolbarAndResumingAfterASeek)
{
    ASSERT_EQ(pageResult, 0);
    const std::vector<int> four = channelRange(0, 4);
    ASSERT_TRUE(showsChannels(four)) << codesText(lastCodes);

    // A click shows no toolbar.
    EXPECT_FALSE(clickOpensWindow(2000));

    // Paused, then a seek: the plain view plays on from there.
    int mark = lastLine();
    pb(204, {{"Pause", true}});
    ASSERT_GE(waitMessage(8, {}, mark), 0);
    const qint64 t = kStart.toSecsSinceEpoch() + 200;
    mark = lastLine();
    pb(203, {{"SeekTime", t}});
    const int seek = waitMessage(
        6, [&](const QJsonObject &m) { return seekTo(m, t); }, mark);
    ASSERT_GE(seek, 0);
    const auto sent = waitFramesAfter(seek, 30);
    ASSERT_EQ(sent.size(), 4u);
    for (const auto &c : sent) {
        EXPECT_TRUE(c.second.front().key) << c.first;
        EXPECT_EQ(c.second.front().time_ms, t * 1000) << c.first;
    }
    EXPECT_TRUE(waitAlive([&] { return playTime() > t; }, 8000));
    EXPECT_TRUE(showsChannels(four)) << codesText(lastCodes);

    // A logout during the replay: the client lives on and keeps answering.
    EXPECT_EQ(install->command(QJsonObject{{"Command", 4}, {"ClientId", clientId}})
                  .value("Result")
                  .toInt(-9),
              0);
    // A module command after the logout is answered, as not done.
    int result = 0;
    EXPECT_TRUE(waitAlive(
        [&] {
            result = pb(208).value("Result").toInt(-9);
            return result != 0;
        },
        10000));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(install->command(QJsonObject{{"Command", 5}, {"ClientId", clientId}})
                  .value("Result")
                  .toInt(-9),
              0);
}

namespace {

struct restart_row
{
    const char *name;
    int speed;                 // Command 206
    int direction;             // Command 207
    bool paused;               // paused and stepped once before the kill
    bool stepThenPlay = false; // paused, stepped once and played again before the kill
};

void PrintTo(const restart_row &row, std::ostream *os)
{
    *os << row.name;
}

// The stand-in program killed (SIGKILL) during the replay and started again
// on the same ports: the restarted one knows nothing, so what it is told is
// the client's resume.
class PlaybackRecorderProgramRestart : public PlaybackEndToEnd,
                                       public ::testing::WithParamInterface<restart_row>
{
protected:
    // The value of a field of the last message of that command in the
    // journal; fallback when there is none.
    template <typename T>
    T lastValue(const std::vector<journal_line> &lines, int command, const char *field, T fallback)
    {
        const int i = lastMessage(lines, command);
        if (i < 0)
            return fallback;
        return lines[size_t(i)]
            .message.value("Data")
            .toObject()
            .value(field)
            .toVariant()
            .value<T>();
    }
    // Recording time (ms) of the last video frame the stand-in sent.
    qint64 lastSentMs()
    {
        const std::vector<journal_line> frames = videoFramesAfter(journal(), -1);
        return frames.empty() ? -1 : frames.back().time_ms;
    }
};

} // namespace

TEST_P(PlaybackRecorderProgramRestart, ResumesWhereTheViewWasAtItsSpeedDirectionAndPause)
{
    const restart_row &row = GetParam();
    ASSERT_EQ(pageResult, 0);
    const std::vector<int> four = channelRange(0, 4);
    ASSERT_TRUE(showsChannels(four)) << codesText(lastCodes);

    // A seek after the query's start: a resume from the range start is
    // told apart.
    const qint64 t = kStart.toSecsSinceEpoch() + 300;
    int mark = lastLine();
    pb(203, {{"SeekTime", t}});
    ASSERT_GE(waitMessage(
                  6, [&](const QJsonObject &m) { return seekTo(m, t); }, mark),
              0);
    ASSERT_TRUE(waitAlive([&] { return playTime() >= t; }, 8000));
    if (row.speed != 0) {
        mark = lastLine();
        pb(206, {{"Speed", row.speed}});
        ASSERT_GE(waitMessage(9, {}, mark), 0);
    }
    if (row.direction != 0) {
        mark = lastLine();
        pb(207, {{"Direction", row.direction}});
        ASSERT_GE(waitMessage(10, {}, mark), 0);
    }
    if (row.paused || row.stepThenPlay) {
        mark = lastLine();
        pb(204, {{"Pause", true}});
        ASSERT_GE(waitMessage(8, {}, mark), 0);
        mark = lastLine();
        pb(205);
        ASSERT_GE(waitMessage(7, {}, mark), 0);
    }
    if (row.stepThenPlay) {
        QThread::msleep(300);
        mark = lastLine();
        pb(204, {{"Pause", false}});
        ASSERT_GE(waitMessage(
                      8,
                      [](const QJsonObject &m) { return !m["Data"].toObject()["Pause"].toBool(); },
                      mark),
                  0);
    }
    // The replay runs a few seconds, the page asking for the position every
    // second as a page does.
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(1000);
        playTime();
    }
    QThread::msleep(500);
    // Where the view is: the last picture the stand-in sent it.
    const qint64 shownMs = lastSentMs();
    ASSERT_GE(shownMs, t * 1000 - 30000);
    const qint64 shown = shownMs / 1000;

    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(restartRecorder(1500)) << recorderOutput().toStdString();

    // The restarted stand-in is asked for the replay again, then told where
    // to go on from.
    ASSERT_GE(waitMessage(3), 0) << "no replay asked of the restarted recorder";
    const int seek = waitMessage(6);
    ASSERT_GE(seek, 0) << "the replay started again from the query's start";
    const qint64 resumedMs = sinceKill.elapsed();
    waitAlive([] { return false; }, 1000); // the rest of the resume's requests
    std::vector<journal_line> lines = journal();
    const qint64 resumedAt = lastValue<qint64>(lines, 6, "SeekTime", -1);
    std::printf("%s: last picture sent at %lld s, resumed at %lld s, asked %lld ms after the kill "
                "(down 1500 ms)\n",
                row.name, static_cast<long long>(shown - t), static_cast<long long>(resumedAt - t),
                static_cast<long long>(resumedMs));
    EXPECT_GE(resumedAt, shown - 1) << "shown " << shown;
    EXPECT_LE(resumedAt, shown + 1) << "shown " << shown;
    EXPECT_EQ(lastValue<int>(lines, 9, "Speed", 0), row.speed);
    EXPECT_EQ(lastValue<int>(lines, 10, "Direction", 0), row.direction);
    EXPECT_EQ(lastValue<bool>(lines, 8, "Pause", false), row.paused);

    if (row.paused) {
        // Still paused: the position stays where it was shown.
        QThread::msleep(1000);
        const qint64 after = freshPlayTime();
        EXPECT_GE(after, shown - 1) << "shown " << shown;
        EXPECT_LE(after, shown + 1) << "shown " << shown;
        return;
    }
    // The first picture sent after the restart is from there, and the
    // position follows without a jump: at most as far as the replay could
    // go at its speed since the kill.
    const auto sent = waitFramesAfter(seek, 1);
    ASSERT_EQ(sent.size(), 4u);
    for (const auto &c : sent) {
        EXPECT_GE(c.second.front().time_ms / 1000, shown - 1) << c.first << " shown " << shown;
        EXPECT_LE(c.second.front().time_ms / 1000, shown + 1) << c.first << " shown " << shown;
    }
    const double rate = row.speed == 0 ? 1.0 : 2.0;
    qint64 now = 0;
    const bool backwards = row.direction != 0;
    EXPECT_TRUE(waitAlive(
        [&] {
            now = playTime();
            return now != 0 && (backwards ? now <= shown + 1 : now >= shown - 1);
        },
        10000))
        << "shown " << shown << " now " << now;
    now = freshPlayTime();
    const qint64 reach = 2 + qint64(rate * double(sinceKill.elapsed()) / 1000.0);
    if (backwards)
        EXPECT_GE(now, shown - reach) << "shown " << shown;
    else
        EXPECT_LE(now, shown + reach) << "shown " << shown;
    EXPECT_TRUE(showsChannels(four)) << codesText(lastCodes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlaybackRecorderProgramRestart,
    ::testing::Values(restart_row{"SpeedOne", 0, 0, false}, restart_row{"SpeedTwo", 1, 0, false},
                      restart_row{"SpeedTwoPausedAndStepped", 1, 0, true},
                      restart_row{"SpeedTwoPausedSteppedAndResumed", 1, 0, false, true},
                      restart_row{"Backwards", 0, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });
