// Pictures drawn straight into a real X11 window, read back from the server:
// through shared memory where the server offers it, and drawn again when the
// window is uncovered or resized while no new picture comes.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <ostream>

using namespace playsdk_test;

namespace {

// Colour of one pixel of a window as the X server holds it.
QColor window_pixel(uint32_t window, int x, int y)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QColor out;
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr);
    if (img && xcb_get_image_data_length(img) >= 4) {
        const uint8_t *p = xcb_get_image_data(img);
        out = QColor(p[2], p[1], p[0]);
    }
    std::free(img);
    xcb_disconnect(c);
    return out;
}

// Colour of a window's pixel as the screen shows it (what covers it included).
QColor screen_pixel(uint32_t window, int x, int y)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QColor out;
    xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, int16_t(x), int16_t(y)), nullptr);
    if (at) {
        xcb_get_image_reply_t *img = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, at->dst_x, at->dst_y, 1, 1, ~0u),
            nullptr);
        if (img && xcb_get_image_data_length(img) >= 4) {
            const uint8_t *p = xcb_get_image_data(img);
            out = QColor(p[2], p[1], p[0]);
        }
        std::free(img);
    }
    std::free(at);
    xcb_disconnect(c);
    return out;
}

bool server_offers_shm()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const char name[] = "MIT-SHM";
    xcb_query_extension_reply_t *ext = xcb_query_extension_reply(
        c, xcb_query_extension(c, uint16_t(std::strlen(name)), name), nullptr);
    const bool present = ext && ext->present;
    std::free(ext);
    xcb_disconnect(c);
    return present;
}

// A window resized by another client just after the SDK learnt its size:
// the SDK's own geometry question is answered first, then the resize is
// made and waited for, all before the SDK goes on.
std::atomic<uint32_t> g_resize_window{0};
std::atomic<int> g_resize_w{0};
std::atomic<int> g_resize_h{0};

} // namespace

extern "C" xcb_get_geometry_reply_t *xcb_get_geometry_reply(xcb_connection_t *c,
                                                            xcb_get_geometry_cookie_t cookie,
                                                            xcb_generic_error_t **e)
{
    using real_t = xcb_get_geometry_reply_t *(*)(xcb_connection_t *, xcb_get_geometry_cookie_t,
                                                 xcb_generic_error_t **);
    static const real_t real = real_t(dlsym(RTLD_NEXT, "xcb_get_geometry_reply"));
    xcb_get_geometry_reply_t *reply = real(c, cookie, e);
    const uint32_t window = g_resize_window.exchange(0);
    if (window) {
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        const uint32_t size[2] = {uint32_t(g_resize_w), uint32_t(g_resize_h)};
        xcb_configure_window(other, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        xcb_disconnect(other);
    }
    return reply;
}

namespace {

// A tile the way a video window is made: a native child window that Qt
// never paints, so what the SDK draws stays.
class VideoTile : public QWidget
{
public:
    explicit VideoTile(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// A black main window holding one tile at (20, 20).
struct Screen
{
    explicit Screen(QSize tile_size)
    {
        main.setStyleSheet("background: black");
        main.setGeometry(0, 0, 400, 300);
        tile = new VideoTile(&main);
        tile->setGeometry(20, 20, tile_size.width(), tile_size.height());
        main.show();
        wid = uint32_t(tile->winId());
    }
    QWidget main;
    VideoTile *tile = nullptr;
    uint32_t wid = 0;
};

TEST(X11Drawing, UsesSharedMemoryExactlyWhenTheServerOffersIt)
{
    const bool offered = server_offers_shm();
    ASSERT_EQ(offered, qgetenv("LUMI_TEST_XVFB_WITHOUT_SHM") != "1");
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Screen screen(QSize(200, 150));
    ASSERT_TRUE(wait_events([&] { return screen.tile->isVisible(); }));
    open_port p(screen.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    const playsdk_inspect::port_stats s = p.stats();
    EXPECT_GT(s.frames_drawn, 0u);
    EXPECT_EQ(s.frames_drawn_shm, offered ? s.frames_drawn : 0u);
    EXPECT_TRUE(wait_events([&] {
        return near(screen_pixel(screen.wid, 100, 75), Qt::red) &&
               near(screen_pixel(screen.wid, 199, 149), Qt::red);
    }));
}

struct cover_row
{
    const char *name;
    int plays; // Z7_MP4Play_Play calls into the tile's window
};

void PrintTo(const cover_row &row, std::ostream *os)
{
    *os << row.name;
}

class CoveredTile : public ::testing::TestWithParam<cover_row>
{
};

TEST_P(CoveredTile, ShowsItsPausedPictureAgainOnceUncovered)
{
    const cover_row &row = GetParam();
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Screen screen(QSize(200, 150));
    open_port p(screen.wid);
    ASSERT_TRUE(p.ok());
    for (int i = 1; i < row.plays; ++i)
        ASSERT_TRUE(Z7_MP4Play_Play(p.port(), screen.wid));
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    ASSERT_TRUE(wait_events([&] { return near(screen_pixel(screen.wid, 100, 75), Qt::red); }));

    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::Tool);
    cover.setStyleSheet("background: lime");
    cover.setGeometry(0, 0, 400, 300);
    cover.show();
    ASSERT_TRUE(wait_events([&] { return near(screen_pixel(screen.wid, 100, 75), Qt::green); }));
    cover.hide();
    // No new picture: the SDK draws the last one again.
    EXPECT_TRUE(wait_events([&] {
        return near(screen_pixel(screen.wid, 100, 75), Qt::red) &&
               near(screen_pixel(screen.wid, 5, 5), Qt::red);
    }));
    EXPECT_GE(p.stats().frames_redrawn, 1u);
    EXPECT_EQ(p.stats().frames_displayed, 10u);
}

INSTANTIATE_TEST_SUITE_P(Plays, CoveredTile,
                         ::testing::Values(cover_row{"Once", 1},
                                           cover_row{"IntoTheSameWindowAgain", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(X11Drawing, ATileFedBeforeItIsShownShowsItsPictureOnceShown)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    QWidget main;
    main.setStyleSheet("background: black");
    main.setGeometry(0, 0, 400, 300);
    auto *tile = new VideoTile(&main);
    tile->setGeometry(20, 20, 200, 150);
    // The window exists, nothing is shown yet, and the event loop has not run.
    const uint32_t wid = uint32_t(tile->winId());
    open_port p(wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    main.show();
    EXPECT_TRUE(wait_events([&] {
        return near(screen_pixel(wid, 100, 75), Qt::red) && near(screen_pixel(wid, 5, 5), Qt::red);
    }));
}

TEST(X11Drawing, AResizedPausedTileIsDrawnAtItsNewSize)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Screen screen(QSize(160, 120));
    open_port p(screen.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    screen.tile->resize(320, 240);
    // The redraw count is read inside the wait: under load the X server may
    // report the new size a moment after the pixels were checked.
    EXPECT_TRUE(wait_events([&] {
        return near(screen_pixel(screen.wid, 300, 220), Qt::red) &&
               near(screen_pixel(screen.wid, 80, 60), Qt::red) && p.stats().frames_redrawn >= 1;
    }));
    EXPECT_GE(p.stats().frames_redrawn, 1u);
}

// A tile's port started while its layout resizes it (a re-layout gives the
// first tile a new port): the pictures fill the size the window ends at.
TEST(X11Drawing, ATileResizedAsItsPortStartsIsDrawnAtItsFinalSize)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Screen screen(QSize(160, 120));
    ASSERT_TRUE(wait_events([&] { return screen.tile->isVisible(); }));
    g_resize_w = 320;
    g_resize_h = 240;
    g_resize_window = screen.wid;
    open_port p(screen.wid);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(g_resize_window.exchange(0), 0u) << "the size was never asked for";
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    std::vector<QByteArray> more = wrap_units(c, 10);
    EXPECT_TRUE(wait_events([&] {
        feed(p.port(), {more[0]});
        return near(window_pixel(screen.wid, 300, 220), Qt::red) &&
               near(window_pixel(screen.wid, 80, 60), Qt::red);
    }));
}

TEST(X11Drawing, PicturesReachTheNativeWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    QWidget tile;
    tile.setStyleSheet("background: black");
    tile.resize(200, 150);
    tile.setAttribute(Qt::WA_NativeWindow);
    tile.show();
    const uint32_t wid = uint32_t(tile.winId());
    ASSERT_TRUE(wait_events([&] { return tile.isVisible(); }));
    open_port p(tile.winId());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    // Qt may paint its background once more after showing; the next pictures
    // cover it again.
    std::vector<QByteArray> more = wrap_units(c, 10);
    ASSERT_TRUE(wait_events([&] {
        feed(p.port(), {more[0]});
        return near(window_pixel(wid, 100, 75), Qt::red) &&
               near(window_pixel(wid, 198, 148), Qt::red);
    }));
}

// An odd width is scaled one column wider, of which the window shows its
// own width: the picture still reaches the last column, and nothing beyond
// the window is drawn.
TEST(X11Drawing, AnOddWidthTileShowsThePictureToItsLastColumn)
{
    const clip c = make_clip(codec::h264,
                             "color=c=red:size=160x240:rate=25[a];color=c=blue:size=160x240:"
                             "rate=25[b];[a][b]hstack[out0]",
                             320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    Screen screen(QSize(213, 121));
    ASSERT_TRUE(wait_events([&] { return screen.tile->isVisible(); }));
    open_port p(screen.wid);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.drawn(10); }));
    EXPECT_EQ(p.stats().scaler_builds, 1u);
    std::vector<QByteArray> more = wrap_units(c, 10);
    EXPECT_TRUE(wait_events([&] {
        feed(p.port(), {more[0]});
        return near(screen_pixel(screen.wid, 0, 60), Qt::red) &&
               near(screen_pixel(screen.wid, 100, 120), Qt::red) &&
               near(screen_pixel(screen.wid, 112, 0), Qt::blue) &&
               near(screen_pixel(screen.wid, 212, 60), Qt::blue) &&
               near(screen_pixel(screen.wid, 212, 120), Qt::blue);
    }));
    // The main window's black background right of the tile is left alone.
    EXPECT_TRUE(near(screen_pixel(screen.wid, 213, 60), Qt::black));
}

TEST(X11Drawing, AWindowThatGoesAwayOnlyEndsTheDrawing)
{
    const clip c = make_clip(codec::h264, "color=c=blue", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    auto tile = std::make_unique<QWidget>();
    tile->resize(160, 120);
    tile->setAttribute(Qt::WA_NativeWindow);
    tile->show();
    open_port p(tile->winId());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), {c.frames.begin(), c.frames.begin() + 10}));
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    tile.reset();
    wait_events([] { return true; });
    ASSERT_TRUE(feed(p.port(), {c.frames.begin() + 10, c.frames.end()}));
    ASSERT_TRUE(wait_events([&] { return p.settled(20); }));
    EXPECT_LT(p.stats().frames_drawn, 20u);
}

} // namespace
