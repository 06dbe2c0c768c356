// A tile fed by the live stream service from the stand-in recorder on
// loopback: its analytics overlay draws the rule line, the person's boxes and
// the counter text, and clears them when smart goes off.

#include <client/analytics/SmartDecoder.h>
#include <client/common/device_login.h>
#include <client/device/flink_live_service.h>
#include <client/overlay/PaintController.h>
#include <client/overlay/WndMsg.h>
#include <client/video/SmartDrawer.h>
#include <client/video/VideoWnd.h>
#include <recorder_runner.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include <functional>

namespace {

// Runs the GUI thread's events (the decode timer) while it waits.
bool wait_until(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more after the loop, so a condition that came true during the last round of events
    // still counts.
    return cond();
}

// Looks for a message unit whose text starts with the flow label. An entry alone is not enough:
// its unit must exist on the tile's paint controller.
bool hasCounterText(VideoWnd &tile)
{
    for (const SmartDecoder::text_entry &e : tile.smartDrawer()->decoder()->textEntries()) {
        auto *msg = dynamic_cast<WndMsg *>(tile.paintController()->unit(e.paintId));
        if (msg && msg->text().startsWith(QStringLiteral("流量:")))
            return true;
    }
    return false;
}

// One run of the live test; badSmart makes the recorder mix malformed analytics frames into the
// stream.
struct live_row
{
    const char *name;
    bool badSmart;
};

void PrintTo(const live_row &row, std::ostream *os)
{
    *os << row.name;
}

class SmartLive : public ::testing::TestWithParam<live_row>
{
};

TEST_P(SmartLive, StandInAnalyticsDrawOnTheTile)
{
    recorder_options options;
    if (GetParam().badSmart)
        options.faults.insert(recorder_fault::bad_smart);
    // Port 0 lets the system choose a free port, so the real number can be read from the recorder
    // only after start().
    options.port = 0;
    options.media_dir = LUMI_RECORDER_MEDIA_DIR;
    recorder_runner recorder;
    QString error;
    ASSERT_TRUE(recorder.start(options, &error)) << error.toStdString();
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.ChnNum = 4;
    login.LiveNum = 4;
    // start() below is given no address or port, so the login has to be set before it.
    device_login::set(login);

    VideoWnd tile(0, 0, nullptr);
    tile.resize(320, 180);
    tile.show();
    tile.setChn(0);
    tile.openStream();
    tile.setSmartVisible(true);

    flink_live_service &live = flink_live_service::instance();
    ASSERT_TRUE(live.start(
        [&tile](const kuvo_frame_hdr *frame, unsigned channel, flink_stream_id stream, void *) {
            // The callback holds the tile by reference and passes on only channel 0, the one the
            // tile was set to.
            if (channel == 0)
                tile.inputFrame(stream, frame);
        },
        nullptr, 1));
    live.set_streams({{0, FLINK_MASK_SUB | FLINK_MASK_SMART}}, true);

    SmartDecoder *decoder = tile.smartDrawer()->decoder();
    // From here on the checks are EXPECT, not ASSERT: an early return would skip live.stop() and
    // leave the service with a reference to a destroyed tile.
    EXPECT_TRUE(wait_until([&] { return decoder->ruleEntries().size() == 2; }, 10000));
    // One box takes four units, and a frame may hold more than one.
    EXPECT_TRUE(wait_until([&] { return decoder->frameUnits().size() >= 4; }, 10000));
    // Malformed frames fill every other slot, counter results among them.
    if (!GetParam().badSmart) {
        EXPECT_TRUE(wait_until([&] { return hasCounterText(tile); }, 10000));
    }

    // The stream is still running, yet the lists must be empty as soon as this call returns, so
    // nothing waits here.
    tile.setSmartVisible(false);
    EXPECT_TRUE(decoder->ruleEntries().isEmpty());
    EXPECT_TRUE(decoder->frameUnits().isEmpty());
    EXPECT_TRUE(decoder->textEntries().isEmpty());

    // The service stops first, while the tile its callback uses still exists; the recorder it
    // reads from goes last.
    live.stop();
    tile.closeStream(true);
    recorder.stop();
}

INSTANTIATE_TEST_SUITE_P(Recorder, SmartLive,
                         ::testing::Values(live_row{"Plain", false}, live_row{"BadSmart", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
