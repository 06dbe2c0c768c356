// A video tile on the offscreen platform with the real playback SDK: frame
// routing, zoom, the scan-code rectangle and its paint layer's housekeeping.
#include "client/overlay/PaintController.h"
#include "client/video/VideoCanvas.h"
#include "client/video/VideoWnd.h"
#include "tile_fixture.h"

#include <QApplication>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tile_test;
using playsdk_test::wait_events;

namespace {

// One frame and what the tile should do with it. The last three flags are separate because a frame
// can reach the SDK without refreshing the video time.
struct route_row
{
    const char *name;
    // A plain number instead of the enum type, so that a row can carry a stream id the tile does
    // not know, such as 7.
    uint32_t kind;
    uint32_t frameType;
    // Bytes after the header. For audio the rows use 320 and 319, the two sides of the limit.
    int payload;
    bool logo;
    bool toSdk;
    bool refreshesVideoTime;
    bool toSound;
};

// Builds an ordinary video frame first and then patches header bytes for the audio and logo rows,
// so everything else stays equal between rows. The expectation flags are not read here.
QByteArray frameOf(const route_row &r)
{
    QByteArray f = playsdk_test::make_frame(QByteArray(r.payload, '\x11'), r.frameType,
                                            KUVO_CODEC_H264, 1, 320, 240, 0);
    // make_frame() was given a video codec; the sound path needs an audio one in its place.
    if (r.kind == FLINK_STREAM_AUDIO)
        f[24] = char(KUVO_AUDIO_G711A);
    if (r.logo) {
        f[29] = 24;
        f[30] = 71;
        f[31] = 57;
    }
    return f;
}

// Adds refused frames to accepted ones. The payload is filler and no real video, so what matters
// is that the tile offered the frame and not what the SDK thought of it.
uint64_t sdkFrames(int port)
{
    playsdk_inspect::port_stats s;
    playsdk_inspect::stats(port, &s);
    return s.frames_in + s.frames_refused;
}

// These counters take no port: they cover the whole process and may already be above zero, so
// tests compare a before and an after.
uint64_t soundBlocks()
{
    const playsdk_inspect::sound_stats s = playsdk_inspect::sound();
    return s.blocks_in + s.blocks_refused;
}

class InputFrameRouting : public ::testing::TestWithParam<route_row>
{
};

// Reads the counters, hands the tile one frame and reads them again. The check follows straight on
// the call with no event loop in between, so routing has to happen inside inputFrame().
TEST_P(InputFrameRouting, SendsEachKindWhereItBelongs)
{
    const route_row &r = GetParam();
    VideoWnd tile(3, 0, nullptr);
    tile.resize(160, 90);
    tile.show();
    tile.setChn(5);
    tile.openStream();
    // Without a port each frame would be dropped, and the rows that expect nothing would pass for
    // the wrong reason.
    ASSERT_GE(tile.playPort(), 0);
    const QByteArray f = frameOf(r);
    const uint64_t sdkBefore = sdkFrames(tile.playPort());
    const uint64_t soundBefore = soundBlocks();
    // Puts time between opening the stream and the frame, so that a refreshed video time is
    // strictly later than the one read next.
    QThread::msleep(20);
    const uint64_t timeBefore = tile.lastVideoTime();
    tile.inputFrame(flink_stream_id(r.kind),
                    reinterpret_cast<const kuvo_frame_hdr *>(f.constData()));
    EXPECT_EQ(sdkFrames(tile.playPort()) - sdkBefore, r.toSdk ? 1u : 0u);
    EXPECT_EQ(tile.lastVideoTime() > timeBefore, r.refreshesVideoTime);
    EXPECT_EQ(soundBlocks() - soundBefore, r.toSound ? 1u : 0u);
    tile.closeStream(true);
}

// Types 1, 9, 18 and 168 go to the SDK and refresh the video time; type 15 and the logo frame go
// there without refreshing it. An audio block of 320 bytes is passed on and one of 319 is not.
// Analytics and the unknown kind 7 reach neither side.
INSTANTIATE_TEST_SUITE_P(
    Rows, InputFrameRouting,
    ::testing::Values(
        route_row{"MainKeyFrame", FLINK_STREAM_MAIN, 1, 100, false, true, true, false},
        route_row{"SubPFrame", FLINK_STREAM_SUB, 9, 100, false, true, true, false},
        route_row{"Type18", FLINK_STREAM_MAIN, 18, 100, false, true, true, false},
        route_row{"Type168", FLINK_STREAM_MAIN, 168, 100, false, true, true, false},
        route_row{"Type15NotCounted", FLINK_STREAM_MAIN, 15, 100, false, true, false, false},
        route_row{"LogoFrameNotCounted", FLINK_STREAM_MAIN, 1, 100, true, true, false, false},
        route_row{"AudioBlock", FLINK_STREAM_AUDIO, 8, 320, false, false, false, true},
        route_row{"AudioUnder320Bytes", FLINK_STREAM_AUDIO, 8, 319, false, false, false, false},
        route_row{"AnalyticsDropped", FLINK_STREAM_SMART, 27, 100, false, false, false, false},
        route_row{"UnknownKindIgnored", 7, 1, 100, false, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The stream is not opened, so the port is still -1. The log starts after the setup, and comparing
// the whole list demands exactly one critical message with this text.
TEST(VideoWndStream, FrameWithoutPortIsDroppedWithACriticalMessage)
{
    VideoWnd tile(3, 0, nullptr);
    tile.setChn(5);
    const QByteArray f = frameOf({"", FLINK_STREAM_MAIN, 1, 10, false, false, false, false});
    tile_test::message_log capture;
    tile.inputFrame(FLINK_STREAM_MAIN, reinterpret_cast<const kuvo_frame_hdr *>(f.constData()));
    EXPECT_EQ(capture.of(QtCriticalMsg), QStringList{"Wnd 3 chn 5 mPlayPort -1 not play."});
}

// Passing false asks a tile to keep its port. Tile 1 does, and reopening it gives the same number;
// tile 0 drops to -1 all the same. Passing true releases the port of tile 1 too.
TEST(VideoWndStream, TileZeroReleasesItsPortEvenWhenAskedToKeepIt)
{
    VideoWnd first(0, 0, nullptr), second(1, 0, nullptr);
    first.openStream();
    second.openStream();
    const int kept = second.playPort();
    ASSERT_GE(first.playPort(), 0);
    ASSERT_GE(kept, 0);
    first.closeStream(false);
    second.closeStream(false);
    EXPECT_EQ(first.playPort(), -1);
    EXPECT_EQ(second.playPort(), kept);
    second.openStream();
    EXPECT_EQ(second.playPort(), kept);
    second.closeStream(true);
    EXPECT_EQ(second.playPort(), -1);
}

// The angle is in eighths of a degree, so 120 in y is one notch up and -120 one notch down; x is
// sideways scrolling. The same point serves as local and global position, which is enough for
// events sent directly.
QWheelEvent wheel(QPoint pos, QPoint angle)
{
    return QWheelEvent(pos, pos, QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
}

// A tile of 200 x 100 with a channel and an open port, so that one pixel is 5 thousandths across
// and 10 down.
class VideoWndZoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tile.resize(200, 100);
        tile.show();
        tile.setChn(0);
        tile.openStream();
        // Connected after the stream is open, so the counter starts at zero for what the test
        // itself does.
        QObject::connect(&tile, &VideoWnd::zoomStatusChanged, [this] { ++changes; });
    }
    void TearDown() override { tile.closeStream(true); }

    VideoWnd tile{1, 0, nullptr};
    int changes = 0;
};

// The cursor is at 500 thousandths both ways. One step in leaves 875, and half of the 125 cut off
// goes before the part: 62 with the fraction dropped. One step out is 875 * 8 / 7 = 1000, the
// whole picture, so the zoom ends and is signalled a second time.
TEST_F(VideoWndZoom, WheelUpZoomsInAndDownZoomsOut)
{
    auto up = wheel(QPoint(100, 50), QPoint(0, 120));
    QApplication::sendEvent(&tile, &up);
    EXPECT_TRUE(tile.isZoomed());
    EXPECT_EQ(tile.zoom(), ratio_rect({62, 1000}, {62, 1000}, {875, 1000}, {875, 1000}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tile.cursor().shape(), Qt::OpenHandCursor);
    auto down = wheel(QPoint(100, 50), QPoint(0, -120));
    QApplication::sendEvent(&tile, &down);
    EXPECT_FALSE(tile.isZoomed());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tile.cursor().shape(), Qt::ArrowCursor);
}

// The tile is zoomed in first so that a step in either direction would show. A sideways event has
// a y delta of 0, which must not be taken for a step down.
TEST_F(VideoWndZoom, SidewaysScrollDoesNotZoom)
{
    auto in = wheel(QPoint(100, 50), QPoint(0, 120));
    QApplication::sendEvent(&tile, &in);
    const ratio_rect zoomed = tile.zoom();
    for (int dx : {120, -120}) {
        auto side = wheel(QPoint(100, 50), QPoint(dx, 0));
        QApplication::sendEvent(&tile, &side);
        EXPECT_EQ(tile.zoom(), zoomed);
    }
    EXPECT_EQ(changes, 1);
}

// The pointer goes 20 of 200 pixels left and 10 of 100 up, 100 thousandths each way, and the part
// moves the opposite way from 200 to 300. Its size stays at 500.
TEST_F(VideoWndZoom, DragMovesTheZoomedPart)
{
    tile.setZoom(ratio_rect({200, 1000}, {200, 1000}, {500, 1000}, {500, 1000}));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&tile, &press);
    EXPECT_EQ(tile.cursor().shape(), Qt::ClosedHandCursor);
    // Qt reports a drag with no button as the cause of the event and the left one in the set of
    // held buttons; the tile has to look at the latter.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 40), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&tile, &move);
    EXPECT_EQ(tile.zoom(), ratio_rect({300, 1000}, {300, 1000}, {500, 1000}, {500, 1000}));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 40), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&tile, &release);
    // The tile is still zoomed after the release, so the open hand returns and not the arrow.
    EXPECT_EQ(tile.cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(VideoWndZoom, ScanCodeRectangleHidesWhileZoomed)
{
    const ratio_rect code({100, 1000}, {100, 1000}, {300, 1000}, {300, 1000});
    const int before = tile.paintController()->unitCount();
    tile.setBarcodeRect(true, code);
    // The rectangle is made of four units, one for each side.
    EXPECT_EQ(tile.paintController()->unitCount(), before + 4);
    PaintController *pc = tile.paintController();
    // Looks for the colour among ids 1 to 999 instead of using unitCount(), so it finds the
    // rectangle's units without knowing their ids. It relies on ids staying below 1000.
    auto greenUnits = [&] {
        int n = 0;
        for (int id = 1; id < 1000; ++id)
            n += pc->unitColor(id) == QColor(0, 255, 0);
        return n;
    };
    EXPECT_EQ(greenUnits(), 4);
    tile.setZoom(ratio_rect({0, 1000}, {0, 1000}, {500, 1000}, {500, 1000}));
    EXPECT_EQ(greenUnits(), 0);
    // The rectangle comes back without another setBarcodeRect() call, so the tile has to remember
    // it while it is zoomed.
    tile.resetZoom();
    EXPECT_EQ(greenUnits(), 4);
    tile.setBarcodeRect(false, ratio_rect());
    EXPECT_EQ(greenUnits(), 0);
}

// The second constructor argument is 2 here and 0 in the other tests. A channel and a port are in
// place, so a missing stream cannot be what stops the zoom.
TEST(VideoWndZoomRules, PreviewTileNeverZooms)
{
    VideoWnd tile(0, 2, nullptr);
    tile.setChn(0);
    tile.openStream();
    tile.setZoom(ratio_rect({0, 1000}, {0, 1000}, {500, 1000}, {500, 1000}));
    EXPECT_FALSE(tile.isZoomed());
    tile.closeStream(true);
}

// The part is kept and reported by zoom(), but zoomStatusChanged is not emitted, as there is no
// port to apply it to.
TEST(VideoWndZoomRules, SetZoomWithoutPortOnlyStores)
{
    VideoWnd tile(2, 0, nullptr);
    int changes = 0;
    QObject::connect(&tile, &VideoWnd::zoomStatusChanged, [&] { ++changes; });
    const ratio_rect part({0, 1000}, {0, 1000}, {500, 1000}, {500, 1000});
    tile.setZoom(part);
    EXPECT_TRUE(tile.isZoomed());
    EXPECT_EQ(tile.zoom(), part);
    EXPECT_EQ(changes, 0);
}

// The port is open but no channel is set, which alone turns the wheel off. The click comes from
// the right button. The double click is sent without a press before it, so the single entry in
// clicked also shows that a double click is not reported as a click.
TEST(VideoWndZoomRules, TileWithoutChannelIgnoresWheelButStillReportsClicks)
{
    VideoWnd tile(7, 0, nullptr);
    tile.resize(200, 100);
    tile.openStream();
    std::vector<int> clicked, doubled;
    QObject::connect(&tile, &VideoWnd::wndClicked, [&](int i) { clicked.push_back(i); });
    QObject::connect(&tile, &VideoWnd::wndDbClicked, [&](int i) { doubled.push_back(i); });
    auto up = wheel(QPoint(100, 50), QPoint(0, 120));
    QApplication::sendEvent(&tile, &up);
    EXPECT_FALSE(tile.isZoomed());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&tile, &press);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&tile, &dbl);
    EXPECT_EQ(clicked, std::vector<int>{7});
    EXPECT_EQ(doubled, std::vector<int>{7});
    tile.closeStream(true);
}

// Adds and removes 20 lines in each of 50 rounds, 1000 units in all. If removed units were freed
// just while painting, they would pile up here; the count must return to where it began, which
// need not be zero.
TEST(VideoWndCanvas, RemovedUnitsAreFreedWhileTheCanvasDoesNotPaint)
{
    VideoWnd tile(0, 0, nullptr); // never shown: its canvas never paints
    PaintController *pc = tile.paintController();
    const int base = pc->unitCount();
    for (int round = 0; round < 50; ++round) {
        QVector<int> ids;
        for (int i = 0; i < 20; ++i)
            ids << pc->addLine(
                {ratio_point({i, 100}, {0, 1}), ratio_point({i, 100}, {round + 1, 100})}, Qt::red,
                2, Qt::SolidLine);
        pc->removeUnits(ids);
        pc->repaint();
        // Runs work that repaint() may have left for the event loop.
        QApplication::processEvents();
    }
    EXPECT_EQ(pc->unitCount(), base);
}

TEST(VideoWndCanvas, StaysOverTheTileAndTakesNoFocus)
{
    VideoWnd tile(0, 0, nullptr);
    tile.resize(300, 200);
    tile.show();
    ASSERT_TRUE(wait_events([&] { return tile.canvas()->isVisible(); }));
    EXPECT_EQ(tile.canvas()->geometry(), tile.rect());
    tile.resize(420, 240);
    // The new geometry may reach the canvas through events, so they are handled before it is read.
    QApplication::processEvents();
    EXPECT_EQ(tile.canvas()->geometry(), QRect(0, 0, 420, 240));
    EXPECT_EQ(tile.canvas()->focusPolicy(), Qt::NoFocus);
    // close() returns false when the widget refuses its close event; the canvas must also stay
    // visible afterwards.
    EXPECT_FALSE(tile.canvas()->close());
    EXPECT_TRUE(tile.canvas()->isVisible());
}

// The events go to the canvas instead of the tile, as they do when the pointer is over something
// drawn. The wheel step must still zoom the tile, 500 * 7 / 8 = 437, and the press must count as
// one click.
TEST(VideoWndCanvas, MouseOverADrawnUnitReachesTheTile)
{
    VideoWnd tile(4, 0, nullptr);
    tile.resize(200, 100);
    tile.show();
    tile.setChn(1);
    tile.openStream();
    tile.setZoom(ratio_rect({200, 1000}, {200, 1000}, {500, 1000}, {500, 1000}));
    int clicks = 0;
    QObject::connect(&tile, &VideoWnd::wndClicked, [&](int) { ++clicks; });
    auto up = wheel(QPoint(100, 50), QPoint(0, 120));
    QApplication::sendEvent(tile.canvas(), &up);
    EXPECT_EQ(tile.zoom().w.num, 437);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tile.canvas(), &press);
    EXPECT_EQ(clicks, 1);
    tile.closeStream(true);
}

} // namespace
