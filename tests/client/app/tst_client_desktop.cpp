// The client's window on a desktop with a window manager (none, openbox,
// xfwm4 with its compositor on), over the fake browser on an X server of
// the test's own: it comes back after the browser is minimised and
// restored, it never covers what lies outside the browser's window, and
// showing it leaves the keyboard with the browser.
#include "shell_support.h"

#include <platform/window/x11_window_system.h>

#include <support/standin_recorder.h>
#include <support/test_support.h>
#include <support/window_manager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <functional>
#include <memory>
#include <sstream>

using namespace shell_test;
using test_support::wm_kind;

namespace {

constexpr int kSlowStartMs = 120000, kStepMs = 10000;

int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

struct x_connection
{
    explicit x_connection(const QString &display) : d(XOpenDisplay(display.toLatin1().constData()))
    {
        XSetErrorHandler(ignore_errors);
    }
    ~x_connection()
    {
        if (d)
            XCloseDisplay(d);
    }
    Display *d;
};

// The screen's pixel, as a person sees it.
uint32_t screen_pixel(const QString &display, int x, int y)
{
    x_connection c(display);
    if (!c.d)
        return 0xffffffff;
    XImage *img = XGetImage(c.d, DefaultRootWindow(c.d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return 0xffffffff;
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
    XDestroyImage(img);
    return p;
}

// A compositing manager's shadow darkens what lies near a window: the
// other application's green is told by its hue.
bool is_other_colour(uint32_t p)
{
    return ((p >> 16) & 0xff) < 0x40 && ((p >> 8) & 0xff) > 0x60 && (p & 0xff) < 0x40;
}

// The window's bounding shape, in its own coordinates; one rectangle for
// an unshaped window.
std::vector<QRect> shape_of(const QString &display, unsigned long window)
{
    x_connection c(display);
    std::vector<QRect> out;
    if (!c.d)
        return out;
    int count = 0, ordering = 0;
    XRectangle *r = XShapeGetRectangles(c.d, window, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        out.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
    if (r)
        XFree(r);
    return out;
}

std::string describe(const std::vector<QRect> &rects)
{
    std::ostringstream os;
    for (const QRect &r : rects)
        os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << "; ";
    return os.str();
}

QByteArray text_of(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class ClientDesktop : public ::testing::TestWithParam<wm_kind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok());
        wm = test_support::start_window_manager(x, GetParam());
        ASSERT_TRUE(wm->ok()) << "window manager did not start: " << wm->why().toStdString() << "\n"
                              << x.state().toStdString();
        browser = std::make_unique<fake_browser>(x.display(), "Chromium", "Camera page - Chromium",
                                                 QString(), "800x500+100+80");
        ASSERT_TRUE(browser->ok());
        ws = std::make_unique<platform::x11_window_system>(x.display().toLatin1().constData());
        ASSERT_TRUE(ws->is_open());
        activate_browser();
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Camera page"})"}));
        ASSERT_FALSE(client.wait_report(kSlowStartMs).isEmpty()) << client.log().constData();
        ASSERT_TRUE(
            pump_until([&] { return (window = find_client_window(x.display())) != 0; }, kStepMs));
        ASSERT_EQ(
            parse_object(client.local_request(text_of(login_request()))).value("Result").toInt(-9),
            0);
    }

    void command(const QJsonObject &request)
    {
        ASSERT_FALSE(client.local_request(text_of(request)).isEmpty());
    }

    void show_at(int x0, int y0, int w, int h)
    {
        command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
        command(
            {{"Command", 302}, {"Data", QJsonObject{{"X", x0}, {"Y", y0}, {"W", w}, {"H", h}}}});
    }

    void activate_browser()
    {
        test_support::activate(x.display(), browser->top(), GetParam());
        if (GetParam() != wm_kind::none) {
            EXPECT_TRUE(pump_until(
                [&] { return test_support::active_window(x.display()) == browser->top(); },
                kStepMs));
        }
    }

    QRect browser_rect()
    {
        platform::window_rect r;
        return ws->rect(browser->top(), &r) ? QRect(r.x, r.y, r.width, r.height) : QRect();
    }

    bool viewable() { return window_state(x.display(), window).viewable; }

    // For a failure's message: the end of the log of a client that ended.
    std::string ending()
    {
        if (!client.wait_finished(0))
            return std::string();
        return "\nthe client ended: " + client.log().right(600).toStdString();
    }

    // Neither the window manager nor the X server gave the client's window
    // the keyboard.
    ::testing::AssertionResult browser_keeps_the_keyboard()
    {
        const unsigned long active = test_support::active_window(x.display());
        const unsigned long focus = test_support::input_focus(x.display());
        if (active == window || focus == window ||
            test_support::has_net_wm_state(x.display(), window, "_NET_WM_STATE_FOCUSED")) {
            return ::testing::AssertionFailure()
                   << "the client's window " << window << " took the keyboard: active " << active
                   << ", focus " << focus;
        }
        if (GetParam() != wm_kind::none && active != browser->top())
            return ::testing::AssertionFailure() << "active window " << active;
        return ::testing::AssertionSuccess();
    }

    xvfb x;
    std::unique_ptr<test_support::window_manager> wm;
    std::unique_ptr<fake_browser> browser;
    std::unique_ptr<platform::x11_window_system> ws;
    client_process client;
    unsigned long window = 0;
};

} // namespace

TEST_P(ClientDesktop, MinimisedAndRestoredBrowserBringsTheWindowBackEachTime)
{
    show_at(10, 20, 320, 200);
    ASSERT_TRUE(pump_until([&] { return viewable(); }, kStepMs));
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        test_support::minimise(x.display(), browser->top(), GetParam());
        EXPECT_TRUE(pump_until([&] { return !viewable(); }, kStepMs));
        test_support::restore(x.display(), browser->top(), GetParam());
        ASSERT_TRUE(pump_until([&] { return ws->is_shown(browser->top()); }, kStepMs));
        EXPECT_TRUE(pump_until(
            [&] {
                return viewable() &&
                       test_support::wm_state(x.display(), window) != 3 /* iconic */ &&
                       !test_support::has_net_wm_state(x.display(), window, "_NET_WM_STATE_HIDDEN");
            },
            kStepMs))
            << "WM_STATE " << test_support::wm_state(x.display(), window);
        // The manager may still be moving the browser's window as it
        // restores it: where the window is counts, not where it was.
        EXPECT_TRUE(pump_until(
            [&] {
                const x_window_state s = window_state(x.display(), window);
                const QRect b = browser_rect();
                return s.x == b.x() + 10 && s.y == b.y() + 20;
            },
            kStepMs))
            << window_state(x.display(), window).x << "," << window_state(x.display(), window).y
            << " over the browser at " << browser_rect().x() << "," << browser_rect().y();
    }
}

TEST_P(ClientDesktop, WindowReachingBelowTheBrowserCoversNothingThere)
{
    // An application window right below the browser's window.
    const QRect b = browser_rect();
    ASSERT_TRUE(b.isValid());
    fake_browser other(x.display(), "XTerm", "other application", QString(),
                       QString("800x300+%1+%2").arg(b.x()).arg(b.bottom() + 40), "00c000");
    ASSERT_TRUE(other.ok());
    activate_browser();
    // The page asks for a region reaching 150 px below the browser's
    // bottom edge and 30 px beyond its right one.
    const int w = 320, h = 300, ox = b.width() - w + 30, oy = b.height() - h + 150;
    show_at(ox, oy, w, h);
    ASSERT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && s.width == w && s.height == h;
        },
        kStepMs));
    const QRect visible(0, 0, w - 30, h - 150);
    EXPECT_TRUE(pump_until(
        [&] {
            const std::vector<QRect> shape = shape_of(x.display(), window);
            return shape.size() == 1 && shape.front() == visible;
        },
        kStepMs))
        << describe(shape_of(x.display(), window));
    platform::window_rect o;
    ASSERT_TRUE(ws->rect(other.top(), &o));
    // Where the window would reach into the other application, the screen
    // shows the other application.
    const QRect over = QRect(b.x() + ox, b.y() + oy, w, h) & QRect(o.x, o.y, o.width, o.height);
    ASSERT_FALSE(over.isEmpty());
    const QPoint probes[] = {over.topLeft() + QPoint(2, 2), over.center(),
                             over.bottomRight() - QPoint(2, 2)};
    for (const QPoint &p : probes) {
        EXPECT_TRUE(pump_until(
            [&] { return is_other_colour(screen_pixel(x.display(), p.x(), p.y())); }, kStepMs))
            << "at " << p.x() << "," << p.y() << ": " << std::hex
            << screen_pixel(x.display(), p.x(), p.y());
    }

    // Moved up into the browser, the whole window shows again.
    command({{"Command", 302}, {"Data", QJsonObject{{"X", 10}, {"Y", 20}, {"W", w}, {"H", h}}}});
    EXPECT_TRUE(pump_until(
        [&] {
            const std::vector<QRect> shape = shape_of(x.display(), window);
            return shape.size() == 1 && shape.front() == QRect(0, 0, w, h);
        },
        kStepMs))
        << describe(shape_of(x.display(), window));
}

TEST_P(ClientDesktop, ShowingTheWindowLeavesTheKeyboardWithTheBrowser)
{
    show_at(10, 20, 320, 200);
    ASSERT_TRUE(pump_until([&] { return viewable(); }, kStepMs));
    // A window manager takes its decision on mapping; give it the time.
    QThread::msleep(300);
    EXPECT_TRUE(browser_keeps_the_keyboard());
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        test_support::minimise(x.display(), browser->top(), GetParam());
        ASSERT_TRUE(pump_until([&] { return !viewable(); }, kStepMs));
        test_support::restore(x.display(), browser->top(), GetParam());
        ASSERT_TRUE(pump_until([&] { return viewable(); }, kStepMs));
        QThread::msleep(300);
        EXPECT_TRUE(browser_keeps_the_keyboard());
    }
}

// The client's windows that another one owns (WM_TRANSIENT_FOR): its tool
// bar over the video.
std::vector<unsigned long> owned_by(const QString &display, unsigned long owner)
{
    x_connection c(display);
    std::vector<unsigned long> out;
    std::function<void(Window)> walk = [&](Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(c.d, w, &root, &parent, &kids, &n))
            return;
        for (unsigned int i = 0; i < n; ++i) {
            Window to = 0;
            if (XGetTransientForHint(c.d, kids[i], &to) && to == owner)
                out.push_back(kids[i]);
            walk(kids[i]);
        }
        if (kids)
            XFree(kids);
    };
    if (c.d)
        walk(DefaultRootWindow(c.d));
    return out;
}

std::string describe_windows(const QString &display)
{
    x_connection c(display);
    std::ostringstream os;
    std::function<void(Window)> walk = [&](Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(c.d, w, &root, &parent, &kids, &n))
            return;
        for (unsigned int i = 0; i < n; ++i) {
            XClassHint hint{nullptr, nullptr};
            if (XGetClassHint(c.d, kids[i], &hint)) {
                Window to = 0;
                XGetTransientForHint(c.d, kids[i], &to);
                XWindowAttributes a;
                XGetWindowAttributes(c.d, kids[i], &a);
                os << kids[i] << " " << hint.res_class << " for " << to << " " << a.width << "x"
                   << a.height << " map " << a.map_state << "\n";
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            walk(kids[i]);
        }
        if (kids)
            XFree(kids);
    };
    walk(DefaultRootWindow(c.d));
    return os.str();
}

// A click on a tile of the live view after the browser was minimised and
// restored goes to the video: the browser stays on the screen with the
// video over it. The click shows the tile's tool bar, a window of its own
// that the manager iconified with the browser before it hid itself.
TEST_P(ClientDesktop, AClickOnTheVideoAfterARestoreLeavesTheBrowserShown)
{
    test_support::standin_recorder recorder(SHELL_TEST_MEDIA_DIR);
    ASSERT_TRUE(recorder.start(0, 0)) << recorder.output().toStdString();
    const QJsonObject login{{"UserName", "admin"},
                            {"Password", "admin"},
                            {"DeviceIp", "127.0.0.1"},
                            {"FlinkPort", recorder.flinkPort()},
                            {"HttpPort", recorder.apiPort()},
                            {"ChnNum", 4},
                            {"LiveNum", 4}};
    ASSERT_EQ(parse_object(client.local_request(text_of({{"Command", 3}, {"Data", login}})))
                  .value("Result")
                  .toInt(-9),
              0);
    QJsonArray channels;
    for (int i = 0; i < 4; ++i)
        channels.append(QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
    command({{"Command", 210}, {"Data", QJsonObject{{"ChnList", channels}}}});
    show_at(10, 20, 640, 360);
    command({{"Command", 100}, {"Module", 0}, {"Data", QJsonObject()}});
    ASSERT_TRUE(pump_until([&] { return viewable(); }, kStepMs));
    auto click_tile = [&] {
        const QRect b = browser_rect();
        // The first of the four tiles.
        const auto r = test_support::run(
            "xdotool",
            {"mousemove", "1", "1", "sleep", "0.1", "mousemove", QString::number(b.x() + 10 + 160),
             QString::number(b.y() + 20 + 90), "sleep", "0.1", "click", "1"},
            kStepMs, client.environment(x.display()));
        return r.finished && r.exit_code == 0;
    };
    auto bar_shown = [&] {
        for (unsigned long w : owned_by(x.display(), window))
            if (window_state(x.display(), w).viewable)
                return true;
        return false;
    };
    // Neither shown nor left to the manager, iconic.
    auto bar_withdrawn = [&] {
        for (unsigned long w : owned_by(x.display(), window))
            if (window_state(x.display(), w).viewable || test_support::wm_state(x.display(), w))
                return false;
        return true;
    };
    // Whether the toolkit notes the manager's state before the window hides
    // is a race of two event streams: each cycle gives it another chance,
    // most under the manager that iconifies a window's owners with it.
    const int cycles = GetParam() == wm_kind::openbox ? 8 : 2;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // A page keeps its client with a request at least every 30 s; the
        // cycles of a slow client take longer than that together.
        command({{"Command", 5}});
        ASSERT_TRUE(click_tile());
        ASSERT_TRUE(pump_until(bar_shown, kStepMs))
            << "no tool bar over the tile " << describe_windows(x.display()) << ending();
        test_support::minimise(x.display(), browser->top(), GetParam());
        ASSERT_TRUE(pump_until([&] { return !viewable(); }, kStepMs));
        test_support::restore(x.display(), browser->top(), GetParam());
        ASSERT_TRUE(
            pump_until([&] { return ws->is_shown(browser->top()) && viewable(); }, kStepMs));
        // The bar hides itself a few seconds after it showed, if it is not
        // hidden already.
        ASSERT_TRUE(pump_until(bar_withdrawn, kStepMs)) << describe_windows(x.display());
        ASSERT_TRUE(click_tile());
        // A window manager acts on the new window at once; what it did
        // shows within moments.
        const bool gone =
            pump_until([&] { return !ws->is_shown(browser->top()) || !viewable(); }, 1000);
        EXPECT_FALSE(gone) << "browser WM_STATE "
                           << test_support::wm_state(x.display(), browser->top())
                           << ", client viewable " << viewable() << ending();
        EXPECT_NE(test_support::wm_state(x.display(), browser->top()), 3 /* iconic */);
        EXPECT_TRUE(pump_until(bar_shown, kStepMs))
            << "no tool bar over the tile " << describe_windows(x.display()) << ending();
        if (HasFailure())
            break;
    }
}

// The window is given another size behind the client's back, as a window
// manager answering an older request does: the page's size comes back.
// A page with scroll bars tells how much of its viewport it shows itself:
// the video leaves the browser's scroll bars uncovered and usable.
TEST_P(ClientDesktop, ARegionReachingUnderThePagesScrollBarsLeavesThemUncovered)
{
    const QRect b = browser_rect();
    ASSERT_TRUE(b.isValid());
    constexpr int kBar = 15;
    const int viewW = b.width() - kBar, viewH = b.height() - kBar;
    // The region runs 40 px under the vertical bar and 25 px under the
    // horizontal one.
    const int w = 320, h = 200, ox = viewW - w + 40, oy = viewH - h + 25;
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    command({{"Command", 302},
             {"Data",
              QJsonObject{
                  {"X", ox}, {"Y", oy}, {"W", w}, {"H", h}, {"ViewW", viewW}, {"ViewH", viewH}}}});
    const QRect visible(0, 0, w - 40, h - 25);
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            const std::vector<QRect> shape = shape_of(x.display(), window);
            return s.viewable && s.width == w && shape.size() == 1 && shape.front() == visible;
        },
        kStepMs))
        << describe(shape_of(x.display(), window));
}

TEST_P(ClientDesktop, ASizeThePageDidNotAskForIsUndone)
{
    show_at(10, 20, 320, 200);
    ASSERT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && s.width == 320 && s.height == 200;
        },
        kStepMs));
    // The other size is seen to come before the page's is looked for.
    x_connection c(x.display());
    ASSERT_TRUE(c.d);
    XSelectInput(c.d, window, StructureNotifyMask);
    XResizeWindow(c.d, window, 640, 480);
    XSync(c.d, False);
    EXPECT_TRUE(pump_until(
        [&] {
            while (XPending(c.d) > 0) {
                XEvent e;
                XNextEvent(c.d, &e);
                if (e.type == ConfigureNotify && e.xconfigure.width == 640)
                    return true;
            }
            return false;
        },
        kStepMs));
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && s.width == 320 && s.height == 200;
        },
        kStepMs))
        << window_state(x.display(), window).width << "x"
        << window_state(x.display(), window).height;
    const QRect b = browser_rect();
    const x_window_state s = window_state(x.display(), window);
    EXPECT_EQ(QPoint(s.x, s.y), b.topLeft() + QPoint(10, 20));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClientDesktop,
                         ::testing::Values(wm_kind::none, wm_kind::openbox, wm_kind::xfwm4),
                         [](const ::testing::TestParamInfo<wm_kind> &info) {
                             return std::string(test_support::wm_name(info.param));
                         });
