/*
 * Drives a PlaybackWidget against a recorder in the test's own process. SetUp starts the recorder,
 * passes its port on in the login and then builds the view for the module the test names. Tests
 * send commands to the view and compare what it reports with the recorder's journal, the player's
 * counters, the log and the codes in the tiles' pictures. Journal and log both grow during a test,
 * and the position helpers rely on comparing their counts.
 */
#include "playback_fixture.h"

#include "live_fixture.h"

#include <client/common/device_login.h>
#include <client/device/flink_message.h>
#include <client/overlay/PaintController.h>
#include <client/video/PlaybackWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/playsdk/playsdk_inspect.h>

#include <QJsonArray>
#include <QPainter>

namespace playback_test {

QDateTime rangeStart()
{
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0), Qt::UTC);
}

// Writes the digits of t as they stand, without converting between time zones; the start of the
// range gives 20260101000000.
QString deviceTime(const QDateTime &t)
{
    return t.toString("yyyyMMddhhmmss");
}

// Asks for ten minutes, 20260101000000 to 20260101001000. A seek time of 0 means none: the key is
// then left out, not sent as 0.
QJsonObject queryData(const QJsonArray &chns, qint64 seekTime)
{
    QJsonObject data{{"StartTime", deviceTime(rangeStart())},
                     {"EndTime", deviceTime(rangeStart().addSecs(600))},
                     {"TrigType", 1},
                     {"Chns", chns}};
    if (seekTime != 0)
        data.insert("SeekTime", seekTime);
    return data;
}

recorder_options playback_view_test::recorderOptions() const
{
    recorder_options o;
    o.port = 0;
    o.channels = 16;
    o.media_dir = LUMI_RECORDER_MEDIA_DIR;
    return o;
}

// The order matters: the port in the login exists only once the recorder runs, and the login is in
// place before the view is built.
void playback_view_test::SetUp()
{
    live_test::installLogCapture();
    live_test::clearLog();
    QString error;
    ASSERT_TRUE(recorder.start(recorderOptions(), &error)) << error.toStdString();
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.HttpPort = 1;
    login.ChnNum = 16;
    login.LiveNum = 16;
    login.PlaybackNum = 16;
    login.SupportSmart = true;
    adjustLogin(login);
    device_login::set(login);
    view.reset(new PlaybackWidget(moduleType(), nullptr));
    view->resize(1280, 720);
    view->show();
}

// The view is destroyed while the recorder still runs, so it does not see its connection drop
// first.
void playback_view_test::TearDown()
{
    view.reset();
    recorder.stop();
}

QJsonObject playback_view_test::command(int code, const QJsonObject &data)
{
    return command(view.get(), code, data);
}

// The module number comes from the target itself, so a test can address a second view of another
// module too.
QJsonObject playback_view_test::command(PlaybackWidget *target, int code, const QJsonObject &data)
{
    return target->handleRequest(
        QJsonObject{{"Module", target->module()}, {"Command", code}, {"Data", data}});
}

// Covers the journal from its start, in order, so a caller waiting for something new has to
// compare with an earlier count.
QVector<QJsonObject> playback_view_test::received(int code) const
{
    QVector<QJsonObject> out;
    for (const recorder_event &e : recorder.server()->journal()) {
        if (e.kind == recorder_event::MESSAGE && e.command == code)
            out.append(e.message);
    }
    return out;
}

// Counts connections ever made, not those still open; a reconnect adds one.
int playback_view_test::sessions() const
{
    int n = 0;
    for (const recorder_event &e : recorder.server()->journal())
        n += e.kind == recorder_event::CONNECTED ? 1 : 0;
    return n;
}

bool playback_view_test::waitPlayTime(const std::function<bool(qint64)> &cond, int timeout_ms,
                                      qint64 *last)
{
    return live_test::waitEvents(
        [&] {
            // Goes through a variant to get 64 bits, as toInt would give 0 for a time beyond an
            // int. A missing value also reads as 0.
            const qint64 t = command(CMD_GET_PROGRESS)
                                 .value("Data")
                                 .toObject()
                                 .value("PlayTime")
                                 .toVariant()
                                 .toLongLong();
            // Written in each round, so after a timeout it holds the last position seen, for the
            // failure message.
            if (last)
                *last = t;
            return cond(t);
        },
        timeout_ms);
}

bool playback_view_test::waitQueryReceived(int timeout_ms)
{
    // Counted before the command goes out: counted after, a query that arrived quickly would be
    // missed and the wait would run into its timeout.
    const int before = received(FLINK_CMD_PROGRESS).size();
    command(208);
    return live_test::waitEvents([&] { return received(FLINK_CMD_PROGRESS).size() > before; },
                                 timeout_ms);
}

// Gets a position that is not left over from an earlier answer: it has a new query reach the
// recorder, waits until the client has logged its answer, then reads. This compares totals since
// SetUp, so clearing the log after a query would leave the answers behind for good. A failed wait
// is reported, but a position is still returned.
qint64 playback_view_test::freshPlayTime()
{
    EXPECT_TRUE(waitQueryReceived());
    // The client logs each answer it takes: once it has taken as many as
    // the stand-in had queries, the position is the last one's.
    const auto answers = [] {
        // An answer is logged in one of two ways, so both lines are added up; with three queries,
        // two of the first and one of the second are enough.
        return live_test::logCount("m_play_time ") +
               live_test::logCount("Progress asked before seek");
    };
    EXPECT_TRUE(live_test::waitEvents(
        [&] { return answers() >= received(FLINK_CMD_PROGRESS).size(); }, 5000));
    return command(208).value("Data").toObject().value("PlayTime").toVariant().toLongLong();
}

std::vector<VideoWnd *> playback_view_test::shownTiles() const
{
    std::vector<VideoWnd *> tiles;
    // Bounded by the layout as well as by the tiles that exist, since the two numbers may differ.
    const size_t n = view->splitConfig().wnds.size();
    for (size_t i = 0; i < n && i < view->wnds().size(); ++i)
        tiles.push_back(view->wnds()[i]);
    return tiles;
}

bool playback_view_test::waitPictures(int timeout_ms)
{
    return live_test::waitEvents(
        [&] {
            // A tile without a channel has no picture to wait for; a single tile with a wrong or
            // unreadable code sends the wait into another round.
            for (VideoWnd *tile : shownTiles()) {
                if (tile->chn() < 0)
                    continue;
                if (live_test::readBlockCode(tile->grab().toImage()).chn != tile->chn())
                    return false;
            }
            return true;
        },
        timeout_ms);
}

uint64_t playback_view_test::framesDisplayed(VideoWnd *tile) const
{
    playsdk_inspect::port_stats s;
    // Figures that cannot be had count as 0, so a rise between two calls says more than one value.
    return playsdk_inspect::stats(tile->playPort(), &s) ? s.frames_displayed : 0;
}

int playback_view_test::labelPixels(VideoWnd *tile) const
{
    QImage img(tile->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    tile->paintController()->paintAll(&painter);
    painter.end();
    int n = 0;
    // Looks at the lower left quarter alone; red that the overlay draws elsewhere is not counted.
    for (int y = img.height() / 2; y < img.height(); ++y) {
        for (int x = 0; x < img.width() / 2; ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return n;
}

} // namespace playback_test
