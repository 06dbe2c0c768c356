/*
 * Drives a LiveWidget against a recorder in the test's own process and reads the outcome from
 * several sides: the block codes in the tiles' pictures, the recorder's journal of messages, the
 * player's counters per port and the log. SetUp starts the recorder, hands its port to the client
 * as the login, grants the rights and then builds the view. Tests send commands and poll for their
 * effect through waitEvents, which keeps the event loop turning meanwhile. Login, rights and log
 * are kept outside the view, so SetUp sets them afresh.
 */
#include "live_fixture.h"

#include <client/common/device_login.h>
#include <client/common/user_auth.h>
#include <client/common/user_config.h>
#include <client/device/flink_message.h>
#include <client/overlay/PaintController.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/playsdk/playsdk_inspect.h>
#include <support/message_capture.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPainter>
#include <QThread>

namespace live_test {

namespace {

// White starts above 160 and black ends below 90 in each colour channel. A pixel in between is
// neither, which leaves room for what compression and scaling do to the blocks.
bool whiteAt(const QImage &img, double fx, double fy)
{
    const QColor c = img.pixelColor(int(fx * img.width()), int(fy * img.height()));
    return c.red() > 160 && c.green() > 160 && c.blue() > 160;
}

bool blackAt(const QImage &img, double fx, double fy)
{
    const QColor c = img.pixelColor(int(fx * img.width()), int(fy * img.height()));
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

} // namespace

// The condition is tested before the time, and again after each round of events, so one that holds
// already succeeds even with a timeout of 0. It may run many times and should bear that. The short
// sleep leaves the CPU to other threads.
bool waitEvents(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

block_code readBlockCode(const QImage &picture)
{
    block_code code;
    // A null image has width 0 and ends here too, as a picture without a code.
    if (picture.width() < 40 || picture.height() < 40)
        return code;
    const double rows[2] = {0.46, 0.64};
    int values[2] = {0, 0};
    // Both rows are read before the code is filled in: if the second has no marker, channel and
    // frame both stay -1.
    for (int r = 0; r < 2; ++r) {
        // Marker white, the band around it black: otherwise no code is seen.
        if (!whiteAt(picture, 0.20, rows[r]) || !blackAt(picture, 0.20, 0.39))
            return code;
        // Six blocks, centred from 0.30 to 0.80 of the width, highest bit first, so a value lies
        // in 0 to 63. Black, black, black, white, black, white reads as 5. A block that is not
        // clearly white counts as 0.
        for (int k = 0; k < 6; ++k)
            values[r] = values[r] * 2 + (whiteAt(picture, 0.30 + k * 0.1, rows[r]) ? 1 : 0);
    }
    code.chn = values[0];
    code.frame = values[1];
    return code;
}

void installLogCapture()
{
    // Never destroyed: a stream thread may still log while the program ends.
    test_support::message_capture::process_wide();
}

int logCount(const QString &text)
{
    return test_support::message_capture::process_wide().count(text);
}

void clearLog()
{
    test_support::message_capture::process_wide().clear();
}

recorder_options live_view_test::recorderOptions() const
{
    recorder_options o;
    o.port = 0;
    o.channels = 16;
    o.media_dir = LUMI_RECORDER_MEDIA_DIR;
    return o;
}

// The recorder has to run first, since its port is chosen by the system and known only then.
// adjustLogin comes after the defaults, so a test can override any of them, and before the login
// is handed to the client.
bool live_view_test::startRecorder()
{
    QString error;
    if (!recorder.start(recorderOptions(), &error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.HttpPort = 1; // no API here: its calls fail at once
    login.ChnNum = 16;
    login.LiveNum = 16;
    login.SupportSmart = true;
    login.SupportTalking = true;
    adjustLogin(login);
    device_login::set(login);
    return true;
}

void live_view_test::SetUp()
{
    installLogCapture();
    clearLog();
    ASSERT_TRUE(startRecorder());
    setRights(allRights(16));
    // What the program's main hands the tiles.
    VideoWnd::setPictureFolderSource([] { return user_config::instance()->picture_path(); });
    live.reset(new LiveWidget(nullptr));
    live->resize(1280, 720);
    live->show();
}

// The view goes first, so that it closes while its recorder is still there.
void live_view_test::TearDown()
{
    live.reset();
    recorder.stop();
}

QJsonObject live_view_test::allRights(int channels) const
{
    QJsonArray list;
    for (int i = 0; i < channels; ++i)
        list.append(QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
    return QJsonObject{{"TalkAuth", true}, {"ChnList", list}};
}

void live_view_test::setRights(const QJsonObject &rights)
{
    // SetUp calls this before the view exists; the new view then starts with these rights, and a
    // refresh is needed only later.
    user_auth::set(rights);
    if (live)
        live->refreshAuth();
}

QJsonObject live_view_test::command(int code, const QJsonObject &data)
{
    return live->handleRequest(QJsonObject{{"Module", 0}, {"Command", code}, {"Data", data}});
}

// Replays the journal from its beginning. A stream request replaces all that its session asked for
// before: channels 0 and 1, then channel 1 alone, leaves just channel 1. Where two sessions name
// the same channel, the one with the higher session number wins.
std::map<unsigned, unsigned> live_view_test::recorderMasks() const
{
    std::map<int, std::map<unsigned, unsigned>> bySession;
    for (const recorder_event &e : recorder.server()->journal()) {
        if (e.kind != recorder_event::MESSAGE)
            continue;
        if (e.command == FLINK_CMD_STOP) {
            bySession.erase(e.session);
        } else if (e.command == FLINK_CMD_SET_STREAMS) {
            std::map<unsigned, unsigned> &m = bySession[e.session];
            m.clear();
            const QJsonArray config =
                e.message.value("Data").toObject().value("StreamConfig").toArray();
            for (const QJsonValue &v : config) {
                const QJsonObject o = v.toObject();
                // Read as a double because a mask with its top bit set does not fit an int, and
                // toInt would then return 0.
                m[unsigned(o.value("Channel").toInt())] =
                    unsigned(o.value("StreamMask").toDouble());
            }
        }
    }
    std::map<unsigned, unsigned> all;
    for (const auto &s : bySession)
        for (const auto &c : s.second)
            all[c.first] = c.second;
    return all;
}

bool live_view_test::waitMasks(
    const std::function<bool(const std::map<unsigned, unsigned> &)> &cond, int timeout_ms)
{
    return waitEvents([&] { return cond(recorderMasks()); }, timeout_ms);
}

std::vector<VideoWnd *> live_view_test::shownTiles() const
{
    std::vector<VideoWnd *> tiles;
    // The widget may hold more tiles than the layout shows; both sizes bound the loop.
    const size_t n = live->splitConfig().wnds.size();
    for (size_t i = 0; i < n && i < live->wnds().size(); ++i)
        tiles.push_back(live->wnds()[i]);
    return tiles;
}

bool live_view_test::waitPictures(int timeout_ms)
{
    return waitEvents(
        [&] {
            // Tiles without a channel are passed over, so a layout with none assigned succeeds at
            // once. The others must all match in the same round.
            for (VideoWnd *tile : shownTiles()) {
                if (tile->chn() < 0)
                    continue;
                const block_code code = readBlockCode(tile->grab().toImage());
                if (code.chn != tile->chn())
                    return false;
            }
            return true;
        },
        timeout_ms);
}

// Also 0 when the player has no figures for the tile's port, so 0 alone does not prove an open
// port.
uint64_t live_view_test::framesDisplayed(VideoWnd *tile) const
{
    playsdk_inspect::port_stats s;
    return playsdk_inspect::stats(tile->playPort(), &s) ? s.frames_displayed : 0;
}

uint64_t live_view_test::framesIn(VideoWnd *tile) const
{
    playsdk_inspect::port_stats s;
    return playsdk_inspect::stats(tile->playPort(), &s) ? s.frames_in : 0;
}

// Paints the overlay alone on black, so the video cannot add red pixels, and counts strong red in
// the lower left quarter.
int live_view_test::labelPixels(VideoWnd *tile) const
{
    QImage img(tile->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    tile->paintController()->paintAll(&painter);
    painter.end();
    int n = 0;
    for (int y = img.height() / 2; y < img.height(); ++y) {
        for (int x = 0; x < img.width() / 2; ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    return n;
}

} // namespace live_test
