// A 4 x 4 grid of tiles fed with one-colour clips, read back from the X
// server's root window, with and without a compositing manager. With
// TILE_SHOT=file.png a failed look at the screen is saved there.
#include "client/overlay/PaintController.h"
#include "client/overlay/paint_style.h"
#include "client/video/VideoCanvas.h"
#include "client/video/VideoWnd.h"
#include "tile_fixture.h"

#include <QApplication>
#include <QGridLayout>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace tile_test;
using playsdk_test::wait_events;

namespace {

// Eight clips in two bands of rows: every tile differs from its neighbours.
const char *const kClipColours[8] = {"blue",   "green",  "yellow", "magenta",
                                     "orange", "purple", "teal",   "pink"};

// The index wraps after two rows of four, so tile 9 gets index 1, "green", as tile 1 does two rows
// above it, while tile 5 between them gets "purple".
const char *colourOf(int tile)
{
    return kClipColours[tile % 8];
}

// What the X server holds for a window (0: the screen, as it shows it); null
// when it cannot be read.
QImage grabWindow(uint32_t window = 0, QSize size = QSize())
{
    // Each grab opens a connection of its own, apart from the one Qt uses, to the display named by
    // the environment. The first screen of the setup is the one that is read.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!window) {
        window = screen->root;
        size = QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    QImage out;
    // A request the server refuses, such as one for a window that is not viewable, gives a null
    // reply; the error itself is not asked for.
    xcb_get_image_reply_t *img =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          uint16_t(size.width()), uint16_t(size.height()), ~0u),
                            nullptr);
    // Format_RGB32 takes four bytes a pixel, so a 640 x 360 grab needs 921600 bytes. A reply with
    // less data, as from a 16-bit screen, leaves the image null instead of being read past its
    // end.
    if (img && xcb_get_image_data_length(img) >= size.width() * size.height() * 4) {
        // This QImage constructor borrows the reply's buffer. The deep copy has to be made before
        // the reply is freed below, or the returned image would point at released memory.
        out = QImage(xcb_get_image_data(img), size.width(), size.height(), QImage::Format_RGB32)
                  .copy();
    }
    std::free(img);
    xcb_disconnect(c);
    return out;
}

QImage grabRoot()
{
    return grabWindow();
}

// Runs xdotool with the given arguments while the event loop keeps running.
bool xdotool(const QStringList &args)
{
    // False comes back for a tool that cannot start, for one still running after ten seconds and
    // for a non-zero exit code. A killed process is still waited for, so that the QProcess does
    // not go out of scope while it runs.
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForStarted(5000))
        return false;
    const bool done = wait_events([&] { return p.state() == QProcess::NotRunning; }, 10000);
    if (!done)
        p.kill();
    p.waitForFinished(1000);
    return done && p.exitCode() == 0;
}

struct compositor_row
{
    // Becomes the suffix of the test name, so it has to be made of letters, digits and
    // underscores.
    const char *name;
    bool xcompmgr;
};

// Builds the grid anew for each test. The widgets belong to the top window, the feeders push
// pictures into them, and the checks compare screen pixels with reference colours; each test
// starts by polling gridShows() until all 16 tiles are right.
class TileGridX11 : public ::testing::TestWithParam<compositor_row>
{
protected:
    // The compositing manager comes up before the window exists, so the tiles are mapped under it.
    // A failed assertion here skips the test body but TearDown still runs, then with no tiles and
    // no top window.
    void SetUp() override
    {
        if (GetParam().xcompmgr) {
            compositor.start("xcompmgr", QStringList());
            ASSERT_TRUE(compositor.waitForStarted(5000));
            // It redirects the windows as it starts; one that cannot ends at once.
            wait_events([] { return false; }, 1000);
            // Without this check a manager that gave up at once would leave the test running
            // uncomposited under the wrong name.
            ASSERT_EQ(compositor.state(), QProcess::Running);
        }
        top = std::make_unique<QWidget>();
        top->setStyleSheet("VideoWnd { background: black; }");
        auto *grid = new QGridLayout(top.get());
        // With no margins and no spacing 640 x 360 divides into 16 tiles of exactly 160 x 90, and
        // the tests can work out positions and widths.
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        for (int i = 0; i < 16; ++i) {
            // The top window owns the tile; the vector keeps a plain pointer that is good for as
            // long as the top window lives.
            auto *t = new VideoWnd(i, 0, top.get());
            grid->addWidget(t, i / 4, i % 4);
            tiles.push_back(t);
        }
        top->setGeometry(0, 0, 640, 360);
        top->show();
        for (int i = 0; i < 16; ++i) {
            // The stream is opened before its feeder starts, since a tile drops a frame that comes
            // while it has no play port.
            tiles[i]->setChn(i);
            tiles[i]->setOsdVisible(true);
            tiles[i]->openStream();
            feeders.push_back(std::make_unique<clip_feeder>(tiles[i], colourClip(colourOf(i))));
            feeders.back()->start();
        }
    }

    // The order matters: the feeders hold tile pointers and go first, then the streams close and
    // give up their ports, then the top window deletes the tiles. The compositing manager is
    // stopped last, when no window of the test is left.
    void TearDown() override
    {
        feeders.clear();
        for (VideoWnd *t : tiles)
            t->closeStream(true);
        top.reset();
        tiles.clear();
        // Without a compositor the process was never started and this is skipped. Otherwise it
        // gets three seconds to end by itself before it is killed, and the last wait sees it gone
        // before the next test may start another.
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            if (!compositor.waitForFinished(3000))
                compositor.kill();
            compositor.waitForFinished(3000);
        }
    }

    // Worked out anew on each call, so it follows moves and resizes. The result indexes straight
    // into the root window's image, which takes one widget pixel to be one screen pixel.
    QRect globalRect(int i) const
    {
        return QRect(tiles[i]->mapToGlobal(QPoint(0, 0)), tiles[i]->size());
    }
    // The screen shows tile i's video at p (global).
    static bool videoAt(const QImage &screen, QPoint p, const QColor &want)
    {
        return playsdk_test::near(screen.pixelColor(p), want, 40);
    }
    // Counts red pixels in the 50 x 31 bottom left corner. QRect::bottom() is the last row inside,
    // so a tile with rows 0 to 89 is searched from row 59 to 89. It also works on a grab of the
    // tile's own window, given that image's rect.
    static int labelPixels(const QImage &screen, const QRect &tile)
    {
        return countNear(screen, QRect(tile.left(), tile.bottom() - 30, 50, 31), QColor(255, 0, 0));
    }
    // Every tile shows its picture and its label, and no border.
    bool gridShows(QString *why)
    {
        // One grab serves all 16 tiles, so they are judged at the same moment. The first mismatch
        // fills why and ends the look; as callers poll this, why describes the latest failure.
        const QImage screen = grabRoot();
        for (int i = 0; i < 16; ++i) {
            const QRect r = globalRect(i);
            const QColor want = decodedColour(i);
            // For tile 0 at 160 x 90 these are (79,44), (1,1), (158,44) and (80,86). The three
            // near the edges would hit a leftover border, and the last lies to the right of the 50
            // columns searched for the label.
            const QPoint probes[] = {r.center(), QPoint(r.left() + 1, r.top() + 1),
                                     QPoint(r.right() - 1, r.center().y()),
                                     QPoint(r.left() + 80, r.bottom() - 3)};
            for (const QPoint &p : probes) {
                if (!videoAt(screen, p, want)) {
                    *why = QString("tile %1 at %2,%3: %4")
                               .arg(i)
                               .arg(p.x())
                               .arg(p.y())
                               .arg(screen.pixelColor(p).name());
                    return false;
                }
            }
            if (labelPixels(screen, r) < 15) {
                // Written again on every poll that misses a label, so the file holds the last such
                // screen.
                if (!qEnvironmentVariableIsEmpty("TILE_SHOT"))
                    screen.save(qEnvironmentVariable("TILE_SHOT"));
                // The tile's own window holds what the program drew; with a
                // compositing manager the screen is the manager's copy of it.
                const QImage own = grabWindow(uint32_t(tiles[i]->winId()), tiles[i]->size());
                *why = QString("tile %1 has no label on the screen (%2 red pixels; in the tile's "
                               "window: %3)")
                           .arg(i)
                           .arg(labelPixels(screen, r))
                           .arg(own.isNull() ? -1 : labelPixels(own, own.rect()));
                return false;
            }
        }
        return true;
    }
    // An invalid QColor marks an entry not yet worked out. The reference decode therefore runs
    // once per tile, although gridShows() asks for the colour on every poll.
    QColor decodedColour(int i)
    {
        // The colour as the decoder gives it back (YUV round trip).
        if (!decoded[i].isValid()) {
            const QByteArray bgrx = playsdk_test::reference_last_picture(colourClip(colourOf(i)));
            // The picture has one colour, so its first pixel is enough. Bytes are in B, G, R
            // order: 10, 20, 30 becomes QColor(30, 20, 10). An empty decode falls back to the
            // nominal colour.
            decoded[i] = bgrx.size() >= 4
                             ? QColor(uint8_t(bgrx[2]), uint8_t(bgrx[1]), uint8_t(bgrx[0]))
                             : QColor(colourOf(i));
        }
        return decoded[i];
    }

    QProcess compositor;
    std::unique_ptr<QWidget> top;
    std::vector<VideoWnd *> tiles;
    std::vector<std::unique_ptr<clip_feeder>> feeders;
    QColor decoded[16];
};

TEST_P(TileGridX11, EachTileShowsItsPictureAndLabel)
{
    QString why;
    // The message is streamed after the wait has failed, so it carries the reason of the last
    // poll.
    EXPECT_TRUE(wait_events([&] { return gridShows(&why); }, 20000)) << why.toStdString();
}

TEST_P(TileGridX11, FocusBorderShowsAndIsGoneAfterFiveSeconds)
{
    QString why;
    ASSERT_TRUE(wait_events([&] { return gridShows(&why); }, 20000)) << why.toStdString();
    // Tile 5 is in the second row and second column, so it has a neighbour on each side.
    tiles[5]->setFocusBorder(true, false);
    const QRect r = globalRect(5);
    const QColor border = wndBorderColor();
    auto borderShown = [&] {
        // Left, right and top are read from a single grab and must all show the border colour at
        // once.
        const QImage s = grabRoot();
        return playsdk_test::near(s.pixelColor(r.left(), r.center().y()), border, 30) &&
               playsdk_test::near(s.pixelColor(r.right(), r.center().y()), border, 30) &&
               playsdk_test::near(s.pixelColor(r.center().x(), r.top() + 1), border, 30);
    };
    ASSERT_TRUE(wait_events(borderShown, 5000));
    // The tile's video stays visible inside the border.
    const QImage framed = grabRoot();
    EXPECT_TRUE(videoAt(framed, QPoint(r.left() + 5, r.center().y()), decodedColour(5)))
        << framed.pixelColor(r.left() + 5, r.center().y()).name().toStdString();
    // Most of the border's time passes here with the event loop running. The poll after it gives
    // the border three more seconds to go, at most about 7.5 s in all, and looks at the leftmost
    // column, which the border had covered.
    wait_events([] { return false; }, 4500);
    const QColor want = decodedColour(5);
    EXPECT_TRUE(wait_events(
        [&] { return videoAt(grabRoot(), QPoint(r.left(), r.center().y()), want); }, 3000));
}

TEST_P(TileGridX11, WheelAndDragZoomAndPanAlsoOverADrawnLine)
{
    QString why;
    ASSERT_TRUE(wait_events([&] { return gridShows(&why); }, 20000)) << why.toStdString();
    VideoWnd *t = tiles[6];
    const QRect r = globalRect(6);
    // A horizontal line across the middle of the tile, drawn on its canvas.
    PaintController *pc = t->paintController();
    pc->addLine({ratio_point({0, 1000}, {500, 1000}), ratio_point({1000, 1000}, {500, 1000})},
                Qt::red, 4, Qt::SolidLine);
    pc->repaint();
    // Rounds to the nearest row as a ratio of 500/1000: for a height of 90, (45000 + 500) / 1000 =
    // 45, so y is 135 for this tile in the second row. The pointer must really be on the line for
    // the test to mean anything.
    const QPoint onLine(r.center().x(), r.top() + (r.height() * 500 + 500) / 1000);
    ASSERT_TRUE(wait_events(
        [&] { return playsdk_test::near(grabRoot().pixelColor(onLine), Qt::red, 40); }, 5000));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(onLine.x()), QString::number(onLine.y())}));
    // X reports the wheel as buttons: 4 is a step up, 5 a step down.
    ASSERT_TRUE(xdotool({"click", "4"}));
    ASSERT_TRUE(wait_events([&] { return t->isZoomed(); }, 5000));
    const ratio_rect once = t->zoom();
    // A step keeps 7/8 of the shown part: 1000 becomes 875, and the next step gives 765 with the
    // fraction dropped.
    EXPECT_EQ(once.w.num, 875);
    ASSERT_TRUE(xdotool({"click", "4"}));
    ASSERT_TRUE(wait_events([&] { return t->zoom().w.num == 765; }, 5000));
    // Drag to the left and up: the shown part moves right and down.
    const ratio_rect before = t->zoom();
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(onLine.x() - 40), QString::number(onLine.y() - 20)}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    // Just the direction is checked. Moving 40 of 160 pixels is 250 thousandths, while a part 765
    // wide can start no further than 235, so the far edge may stop it.
    ASSERT_TRUE(wait_events([&] { return t->zoom().x.num > before.x.num; }, 5000));
    EXPECT_GT(t->zoom().y.num, before.y.num);
    EXPECT_EQ(t->zoom().w, before.w);
    // Outside the line the wheel reaches the tile straight; steps out at the
    // far corner end with the whole picture.
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(r.right() - 2), QString::number(r.bottom() - 2)}));
    // A step out grows the part by 8/7, so 765 goes to 874, 998 and then past the whole. Twelve is
    // a generous cap that keeps a tile stuck in its zoom from looping for ever.
    for (int i = 0; i < 12 && t->isZoomed(); ++i) {
        ASSERT_TRUE(xdotool({"click", "5"}));
        wait_events([] { return false; }, 50);
    }
    EXPECT_FALSE(t->isZoomed());
}

TEST_P(TileGridX11, CanvasesFollowMovesResizesAndTheFullScreen)
{
    QString why;
    ASSERT_TRUE(wait_events([&] { return gridShows(&why); }, 20000)) << why.toStdString();
    top->move(150, 100);
    // The position is tested before the pixels; otherwise a grid still shown correctly at its old
    // place would pass at once. The width tests below do the same for the resizes, 800 / 4 being
    // 200.
    EXPECT_TRUE(wait_events(
        [&] { return globalRect(0).topLeft() == QPoint(150, 100) && gridShows(&why); }, 10000))
        << why.toStdString();
    top->resize(800, 480);
    EXPECT_TRUE(wait_events([&] { return tiles[0]->width() == 200 && gridShows(&why); }, 10000))
        << why.toStdString();
    top->setGeometry(QApplication::primaryScreen()->geometry());
    // A tile width of 256 means a screen 1024 pixels wide; the test needs an X server of that
    // size.
    EXPECT_TRUE(wait_events([&] { return tiles[0]->width() == 256 && gridShows(&why); }, 10000))
        << why.toStdString();
}

TEST_P(TileGridX11, CoveredPausedTileShowsItsPictureAgain)
{
    QString why;
    ASSERT_TRUE(wait_events([&] { return gridShows(&why); }, 20000)) << why.toStdString();
    feeders[0]->stop(); // paused: no new picture comes
    // Lets pictures already handed over reach the screen before the tile is covered.
    wait_events([] { return false; }, 300);
    const QRect r = globalRect(0);
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    cover.setStyleSheet("background: rgb(255, 0, 255);");
    cover.setGeometry(r.adjusted(10, 10, -10, -10));
    cover.show();
    // Tile 0 is blue, so magenta at its centre proves that the cover is really up. Hiding it
    // earlier would leave nothing to restore.
    ASSERT_TRUE(wait_events(
        [&] { return playsdk_test::near(grabRoot().pixelColor(r.center()), QColor(255, 0, 255)); },
        5000));
    // Without a compositing manager the server normally does not keep covered pixels, so they have
    // to be drawn again although no new frame comes.
    cover.hide();
    EXPECT_TRUE(
        wait_events([&] { return videoAt(grabRoot(), r.center(), decodedColour(0)); }, 5000))
        << "the playback SDK redraws the last picture of an exposed port";
    if (!qEnvironmentVariableIsEmpty("TILE_SHOT"))
        grabRoot().save(qEnvironmentVariable("TILE_SHOT"));
}

INSTANTIATE_TEST_SUITE_P(Compositing, TileGridX11,
                         ::testing::Values(compositor_row{"NoCompositor", false},
                                           compositor_row{"Xcompmgr", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
