// Pictures drawn straight into a real X11 window, read back from the server.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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
