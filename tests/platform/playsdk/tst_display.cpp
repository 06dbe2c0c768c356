// Drawing into the tile (grabbed from the widget under the offscreen
// platform), zoom, snapshots and paced display.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <mutex>

using namespace playsdk_test;

namespace {

// Red, lime, blue and white quarters.
const char kQuarters[] =
    "color=c=red:size=160x120:rate=25[a];color=c=lime:size=160x120:rate=25[b];"
    "color=c=blue:size=160x120:rate=25[c];color=c=white:size=160x120:rate=25[d];"
    "[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack[out0]";

// A shown widget that serves as the window a port draws into. The handle in wid belongs to the
// widget, so each test declares its Tile before the open_port that uses it: locals are destroyed
// in reverse order, and the port goes first.
class Tile
{
public:
    explicit Tile(QSize size)
    {
        widget.resize(size);
        widget.setAttribute(Qt::WA_NativeWindow);
        widget.setStyleSheet("background: black");
        widget.show();
        wid = Z7_WND(widget.winId());
    }
    // Renders the widget with its children; the fixed RGB32 format gives opaque pixels whatever
    // format the grab had.
    QImage grab() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QWidget widget;
    Z7_WND wid = 0;
};

TEST(DisplayInTile, PicturesAreScaledToTheTile)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    Tile tile(QSize(200, 100));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(20); }));
    const QImage shot = tile.grab();
    ASSERT_EQ(shot.size(), QSize(200, 100));
    // The outer points lie one pixel inside the corners, so they also show that the picture is
    // stretched. Kept at 4:3, a 320x240 picture would be 133x100 in this tile, and the 33 pixels
    // left over on each side would be black at x = 1 and x = 198.
    for (QPoint at : {QPoint(1, 1), QPoint(100, 50), QPoint(198, 98)})
        EXPECT_TRUE(near(shot.pixelColor(at), Qt::red)) << at.x() << "," << at.y();
}

TEST(DisplayInTile, FollowsAResizedTileAndLeavesItOnStop)
{
    const clip c = make_clip(codec::mjpeg, "color=c=blue", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Tile tile(QSize(160, 120));
    {
        // The port lives in its own block so that it is gone, while the tile still exists, when
        // the last check looks for the black background.
        open_port p(tile.wid);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(feed(p.port(), c.frames));
        ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
        tile.widget.resize(400, 300);
        // The condition is true from the start: the call is only there to let the pending resize
        // be handled before more pictures are fed.
        wait_events([] { return true; });
        ASSERT_TRUE(feed(p.port(), wrap_units(c, 10)));
        // The count runs on over both feeds: 10 pictures from the first and 10 from the second.
        ASSERT_TRUE(wait_events([&] { return p.drawn(20); }));
        const QImage shot = tile.grab();
        ASSERT_EQ(shot.size(), QSize(400, 300));
        // This point lies outside the old 160x120 area, so it is blue only if drawing followed the
        // new size.
        EXPECT_TRUE(near(shot.pixelColor(398, 298), Qt::blue));
    }
    // Stopped: the tile's own black background shows again.
    ASSERT_TRUE(wait_events([&] { return near(tile.grab().pixelColor(200, 150), Qt::black); }));
}

// 36 tiles of a 1280-wide view are 213 pixels wide: swscale rewrites its own
// flags for an odd width, which must not cost a new scaler per picture.
TEST(DisplayInTile, AnOddSizedTileKeepsOneScalerForAllItsPictures)
{
    const clip c = make_clip(codec::h264, "testsrc", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    Tile tile(QSize(213, 120));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(20); }));
    EXPECT_EQ(p.stats().scaler_builds, 1u);
    // A new size is one new scaler.
    tile.widget.resize(214, 120);
    wait_events([] { return true; });
    // Fed after the resize was handled, so that all 20 of these pictures meet the new width. The
    // scaler count is a running total too: 1 from before plus 1 for 214 pixels.
    ASSERT_TRUE(feed(p.port(), wrap_units(c, 20)));
    ASSERT_TRUE(wait_events([&] { return p.drawn(40); }));
    EXPECT_EQ(p.stats().scaler_builds, 2u);
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    // A QObject that is destroyed drops out as an event filter by itself, so a counter declared
    // after its widget needs no removal.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The comparison adds 1 for a paint event and 0 for any other.
        paints += e->type() == QEvent::Paint;
        // False passes the event on, so the widget still paints as it would without the counter.
        return false;
    }
};

TEST(DisplayInTile, EachPictureIsPaintedOnceWithoutRepaintingTheTile)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    Tile tile(QSize(200, 100));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    // Lets the paint caused by showing the tile happen before the counter is installed; otherwise
    // it would be counted as a repaint.
    wait_events([] { return true; });
    PaintCounter tile_paints(&tile.widget);
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(20); }));
    // Handles events still queued after the last picture, so that a late repaint of the tile is
    // counted as well.
    wait_events([] { return true; });
    // The picture covers the whole tile: nothing beneath it is painted.
    EXPECT_EQ(tile_paints.paints, 0);
}

TEST(DisplayInTile, APausedTileThatIsResizedIsDrawnAnewAtItsSize)
{
    const clip c = make_clip(codec::h264, "color=c=blue", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Tile tile(QSize(160, 120));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    tile.widget.resize(400, 300);
    // No new picture comes: the last one is scaled again for the new size.
    ASSERT_TRUE(wait_events([&] { return p.stats().frames_redrawn >= 1; }));
    const QImage shot = tile.grab();
    ASSERT_EQ(shot.size(), QSize(400, 300));
    EXPECT_TRUE(near(shot.pixelColor(398, 298), Qt::blue));
    // A redraw has its own counter and leaves the number of displayed pictures at the 10 that were
    // fed.
    EXPECT_EQ(p.stats().frames_displayed, 10u);
}

// One zoom setting and the colours expected near two opposite corners of the tile. The rectangle
// is in thousandths of the picture, not in pixels: left 500 and width 500 of a 320-pixel picture
// select columns 160 to 319.
struct zoom_row
{
    const char *name;
    int enable, left, top, width, height;
    QColor top_left, bottom_right; // of the tile
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in place
// of its raw bytes.
void PrintTo(const zoom_row &row, std::ostream *os)
{
    *os << row.name;
}

class LocalZoom : public ::testing::TestWithParam<zoom_row>
{
};

TEST_P(LocalZoom, ShowsTheChosenPartOverTheWholeTile)
{
    const zoom_row &row = GetParam();
    // Static, so the clip is made once and shared by all rows of the suite.
    static const clip c = make_clip(codec::h264, kQuarters, 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Tile tile(QSize(320, 240));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    // Set before the first frame is fed, so that each of the ten pictures is drawn with this zoom.
    ASSERT_TRUE(
        Z7_MP4Play_LocalZoom(p.port(), row.enable, row.left, row.top, row.width, row.height));
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    const QImage shot = tile.grab();
    EXPECT_TRUE(near(shot.pixelColor(20, 20), row.top_left))
        << shot.pixelColor(20, 20).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(300, 220), row.bottom_right))
        << shot.pixelColor(300, 220).name().toStdString();
    // The decoded picture itself stays whole.
    EXPECT_EQ(playsdk_inspect::last_picture(p.port()).size(), QSize(320, 240));
}

// Lime in the clip is full green (0, 255, 0), which is Qt::green. LeftHalf takes 160x240 pixels
// with red above blue and stretches them over the tile, so its two corners differ.
// BottomRightCorner starts at pixel (240, 180), well inside the white quarter.
INSTANTIATE_TEST_SUITE_P(
    Parts, LocalZoom,
    ::testing::Values(zoom_row{"WholePicture", 0, 0, 0, 0, 0, Qt::red, Qt::white},
                      zoom_row{"TopLeftQuarter", 1, 0, 0, 500, 500, Qt::red, Qt::red},
                      zoom_row{"TopRightQuarter", 1, 500, 0, 500, 500, Qt::green, Qt::green},
                      zoom_row{"BottomLeftQuarter", 1, 0, 500, 500, 500, Qt::blue, Qt::blue},
                      zoom_row{"BottomRightCorner", 1, 750, 750, 250, 250, Qt::white, Qt::white},
                      zoom_row{"LeftHalf", 1, 0, 0, 500, 1000, Qt::red, Qt::blue}),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST, so it is listed under LocalZoom, while the rows above run as Parts/LocalZoom; a
// test filter has to name both.
TEST(LocalZoom, APausedPictureShowsTheNewPartAtOnce)
{
    static const clip c = make_clip(codec::h264, kQuarters, 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Tile tile(QSize(320, 240));
    open_port p(tile.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    ASSERT_TRUE(Z7_MP4Play_LocalZoom(p.port(), 1, 500, 0, 500, 500));
    // No new picture will raise a count, so the wait looks at the pixels. Before the zoom these
    // two points are red and white; both turn green only when the top right quarter fills the
    // tile.
    EXPECT_TRUE(wait_events([&] {
        const QImage shot = tile.grab();
        return near(shot.pixelColor(20, 20), Qt::green) &&
               near(shot.pixelColor(300, 220), Qt::green);
    }));
}

TEST(LocalZoom, RefusesARectangleOutsideThePicture)
{
    open_port p;
    ASSERT_TRUE(p.ok());
    // Left plus width is 600 + 500 = 1100, past the full width of 1000.
    EXPECT_FALSE(Z7_MP4Play_LocalZoom(p.port(), 1, 600, 0, 500, 500));
    EXPECT_FALSE(Z7_MP4Play_LocalZoom(p.port(), 1, 0, 0, 0, 500));
    EXPECT_FALSE(Z7_MP4Play_LocalZoom(p.port(), 1, -1, 0, 500, 500));
    // With zoom switched off the rectangle is not held to these limits: the zero width refused
    // above is accepted here.
    EXPECT_TRUE(Z7_MP4Play_LocalZoom(p.port(), 0, 0, 0, 0, 0));
}

// What the snapshot callback saw; one test at a time uses it.
struct snapshot_state
{
    // Guards path, which the test writes and the callback reads; the counters are atomic and need
    // no lock.
    std::mutex mutex;
    QString path;
    std::atomic<int> calls{0};
    std::atomic<int> written{0};
};
snapshot_state g_snap;

void on_display(int port, const char *buf, int size, int width, int height, int stamp, int type,
                int reserved)
{
    ++g_snap.calls;
    QByteArray path;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        // Copied under the lock, so that the lock is not held while the JPEG is written.
        path = g_snap.path.toLocal8Bit();
    }
    if (Z7_MP4Play_ConvertToJpgFileEx(buf, size, width, height, stamp, type, reserved,
                                      path.constData()))
        ++g_snap.written;
    // Done whether or not the file was written: a failed snapshot is not tried again with the next
    // picture.
    Z7_MP4Play_SetDisplayCallBack(port, nullptr);
}

struct snap_row
{
    const char *name;
    codec kind;
    int width, height;
};

void PrintTo(const snap_row &row, std::ostream *os)
{
    *os << row.name;
}

class Snapshot : public ::testing::TestWithParam<snap_row>
{
};

TEST_P(Snapshot, WritesTheNextPictureOnceAsJpeg)
{
    const snap_row &row = GetParam();
    const clip c = make_clip(row.kind, "color=c=lime", row.width, row.height, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    QTemporaryDir dir;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        g_snap.path = dir.filePath("20260101120000.jpg");
    }
    // The state is shared by all rows, so the counts of the previous row are cleared before the
    // callback is set.
    g_snap.calls = 0;
    g_snap.written = 0;
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), on_display));
    ASSERT_TRUE(feed(p.port(), c.frames));
    // The port has no tile to draw into, so this waits for settled() and not for drawn(). All ten
    // pictures pass, which gives a callback that was not removed nine chances to be called again.
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    // The callback removed itself inside its first call.
    EXPECT_EQ(g_snap.calls, 1);
    EXPECT_EQ(g_snap.written, 1);
    QImage shot(dir.filePath("20260101120000.jpg"), "JPG");
    ASSERT_EQ(shot.size(), QSize(row.width, row.height));
    EXPECT_TRUE(near(shot.pixelColor(row.width / 2, row.height / 2), Qt::green));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Snapshot,
                         ::testing::Values(snap_row{"H264_320x240", codec::h264, 320, 240},
                                           snap_row{"H265_640x360", codec::h265, 640, 360},
                                           snap_row{"MJPEG_640x360", codec::mjpeg, 640, 360}),
                         [](const auto &info) { return std::string(info.param.name); });

// One refused call. size_delta is added to the exact I420 size of width x height x 3 / 2, and path
// tells whether a file name is passed or null.
struct jpeg_arg_row
{
    const char *name;
    int size_delta, width, height, type;
    bool path;
};

void PrintTo(const jpeg_arg_row &row, std::ostream *os)
{
    *os << row.name;
}

class ConvertToJpg : public ::testing::TestWithParam<jpeg_arg_row>
{
};

TEST_P(ConvertToJpg, RefusesValuesThatNameNoPicture)
{
    const jpeg_arg_row &row = GetParam();
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("x.jpg").toLocal8Bit();
    // 64x48 in I420 takes 4608 bytes; the 16 extra keep even the largest size claimed by a row,
    // 4609, inside the buffer.
    QByteArray buf(64 * 48 * 3 / 2 + 16, '\x80');
    // The size follows the row's own dimensions, so each row has one fault only: OddWidth passes
    // 63 x 48 x 3 / 2 = 4536 and ZeroHeight passes 0, both matching their dimensions.
    const int size = row.width * row.height * 3 / 2 + row.size_delta;
    EXPECT_FALSE(Z7_MP4Play_ConvertToJpgFileEx(buf.constData(), size, row.width, row.height, 0,
                                               row.type, 0, row.path ? path.constData() : nullptr));
    // A refused call must not leave an empty or partial file behind either.
    EXPECT_FALSE(QFileInfo::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertToJpg,
    ::testing::Values(jpeg_arg_row{"SizeTooSmall", -1, 64, 48, Z7_PICTURE_I420, true},
                      jpeg_arg_row{"SizeTooLarge", 1, 64, 48, Z7_PICTURE_I420, true},
                      jpeg_arg_row{"OddWidth", 0, 63, 48, Z7_PICTURE_I420, true},
                      jpeg_arg_row{"ZeroHeight", 0, 64, 0, Z7_PICTURE_I420, true},
                      jpeg_arg_row{"UnknownType", 0, 64, 48, 7, true},
                      jpeg_arg_row{"NoPath", 0, 64, 48, Z7_PICTURE_I420, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConvertToJpg, ReportsAFolderThatCannotBeWritten)
{
    QByteArray buf(64 * 48 * 3 / 2, '\x80');
    // Size, dimensions and type all agree here, so the missing folder is the only reason to fail.
    EXPECT_FALSE(Z7_MP4Play_ConvertToJpgFileEx(buf.constData(), buf.size(), 64, 48, 0,
                                               Z7_PICTURE_I420, 0, "/nonexistent-dir/x/y.jpg"));
}

TEST(PlaySpeed, SlowSpeedHoldsPicturesAndFastSpeedReleasesThem)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 30);
    ASSERT_EQ(c.frames.size(), 30u);
    open_port p;
    ASSERT_TRUE(p.ok());
    // 1/16 of 25 pictures a second: one picture every 640 ms.
    ASSERT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), -4));
    ASSERT_TRUE(feed(p.port(), c.frames));
    // Decoding does not wait for the display: all 30 pictures are decoded while showing them at
    // 640 ms each would take about 19 seconds. That gap is what makes the next check meaningful.
    ASSERT_TRUE(wait_events([&] { return p.stats().frames_decoded == 30; }));
    EXPECT_LT(p.stats().frames_displayed, 30u);
    // The speed changes while pictures are still held back; they have to come out at the new pace,
    // not at the times set by the old one.
    ASSERT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), 4));
    EXPECT_TRUE(wait_events([&] { return p.settled(30); }));
}

TEST(PlaySpeed, RefusesUnknownCodes)
{
    open_port p;
    ASSERT_TRUE(p.ok());
    // 5 and -5 lie just past the codes 4 and -4, which the test above uses successfully.
    EXPECT_FALSE(Z7_MP4Play_SetPlaySpeed(p.port(), 5));
    EXPECT_FALSE(Z7_MP4Play_SetPlaySpeed(p.port(), -5));
    EXPECT_TRUE(Z7_MP4Play_SetPlaySpeed(p.port(), 0));
}

} // namespace
