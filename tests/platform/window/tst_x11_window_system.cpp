// The X11 window layer on an X server of the test's own, with fake browser
// windows of known classes, titles and children.
#include <platform/window/x11_window_system.h>

#include <support/window_manager.h>
#include <support/x_server.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using platform::window_handle;
using platform::window_rect;
using platform::x11_window_system;

namespace {

// The condition is tried before the clock is read, so it runs at least once and one that already
// holds costs no sleep. The limit is looked at only between tries, so a condition that itself
// blocks can stretch the wait past timeout_ms.
bool wait_for(const std::function<bool()> &cond, int timeout_ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

class X11Layer : public ::testing::Test
{
protected:
    // The server has to run before the window layer is made, as the layer connects to the display
    // name that the server hands out. A failed ASSERT here makes GoogleTest skip the test body,
    // but TearDown() still runs, so it must cope with a half-built fixture.
    void SetUp() override
    {
        m_xvfb = std::make_unique<test_support::x_server>(QStringLiteral("1024x768x24"));
        ASSERT_TRUE(m_xvfb->ok());
        display = m_xvfb->display();
        ws = std::make_unique<x11_window_system>(display.toLatin1().constData());
        ASSERT_TRUE(ws->is_open());
    }

    void TearDown() override
    {
        // The end of its standard input is the browser's signal to leave; one that is still there
        // after 2 seconds is killed.
        for (auto &b : m_browsers) {
            b->closeWriteChannel();
            if (!b->waitForFinished(2000))
                b->kill();
        }
        // The order matters: ws is declared before m_xvfb, so plain member destruction would take
        // the server away first and leave the layer with a dead connection.
        ws.reset();
        m_xvfb.reset();
    }

    // Starts a fake browser; its window ids, or {0, 0}.
    std::pair<window_handle, window_handle> browser(const QString &cls, const QString &title,
                                                    const QString &child_class = QString())
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p->setProcessEnvironment(env);
        QStringList args{"--class", cls, "--title", title, "--geometry", "640x480+30+50"};
        if (!child_class.isEmpty())
            args << "--child-class" << child_class;
        p->start(QString(FAKE_BROWSER), args);
        QByteArray out;
        // The line with the ids may arrive in pieces, so output is gathered until a newline is
        // there. waitForReadyRead() also drives the process, as no event loop runs here.
        wait_for([&] {
            p->waitForReadyRead(50);
            out += p->readAllStandardOutput();
            return out.contains('\n');
        });
        const QList<QByteArray> parts = out.trimmed().split(' ');
        // The process is kept even if its answer turns out unusable, so that TearDown() still ends
        // it.
        m_browsers.push_back(std::move(p));
        // The line has three words, of which the first is skipped: "x 41 42" gives {41, 42}. A
        // timeout or any other shape gives {0, 0}, which the tests catch with their check against
        // 0.
        if (parts.size() != 3)
            return {0, 0};
        return {parts[1].toULongLong(), parts[2].toULongLong()};
    }

    // Sends one command line to the browser started as number index, counted from 0 in the order
    // of the browser() calls, and waits for its "ok". A false return means that no answer came in
    // time. The index isn't checked, so that browser must have been started.
    bool tell(int index, const QByteArray &line)
    {
        QProcess *p = m_browsers[size_t(index)].get();
        p->write(line + "\n");
        QByteArray out;
        return wait_for([&] {
            p->waitForReadyRead(20);
            out += p->readAllStandardOutput();
            return out.contains("ok\n");
        });
    }

    QString display;
    std::unique_ptr<x11_window_system> ws;

private:
    std::unique_ptr<test_support::x_server> m_xvfb;
    std::vector<std::unique_ptr<QProcess>> m_browsers;
};

} // namespace

TEST_F(X11Layer, ChromiumIsPresentedWithARenderChildCoveringItsWindow)
{
    // No child class is passed to the fake browser, yet the layer must answer with exactly one
    // child, whose rectangle is that of the whole window: 640x480 at 30,50.
    const auto b = browser("Chromium", "Page - Chromium");
    ASSERT_NE(b.first, 0u);
    EXPECT_EQ(ws->class_name(b.first), "Chrome_WidgetWin_1");
    const std::vector<window_handle> kids = ws->descendants(b.first);
    ASSERT_EQ(kids.size(), 1u);
    const window_handle render = kids.front();
    EXPECT_EQ(ws->class_name(render), "Chrome_RenderWidgetHostHWND");
    EXPECT_EQ(ws->parent(render), b.first);
    // A parent of 0 marks a top-level window.
    EXPECT_EQ(ws->parent(b.first), 0u);
    window_rect top, area;
    ASSERT_TRUE(ws->rect(b.first, &top));
    ASSERT_TRUE(ws->rect(render, &area));
    EXPECT_EQ(area.x, 30);
    EXPECT_EQ(area.y, 50);
    EXPECT_EQ(area.width, 640);
    EXPECT_EQ(area.height, 480);
    EXPECT_EQ(top.x, area.x);
    EXPECT_TRUE(ws->text(render).empty());
}

struct class_row
{
    const char *wm_class;
    const char *presented;
};

inline void PrintTo(const class_row &row, std::ostream *os)
{
    *os << row.wm_class;
}

class PresentedClass : public ::testing::TestWithParam<class_row>
{
};

// The mapping is a static function of the class name alone, so these rows need no X server and
// don't use the X11Layer fixture.
TEST_P(PresentedClass, MapsBrowserClasses)
{
    EXPECT_EQ(x11_window_system::presented_class(GetParam().wm_class), GetParam().presented);
}

// The match is case-sensitive: "Chromium" is mapped while "chromium" comes back as it went in,
// like XTerm and other names that aren't known browser classes.
INSTANTIATE_TEST_SUITE_P(Rows, PresentedClass,
                         ::testing::Values(class_row{"Chromium", "Chrome_WidgetWin_1"},
                                           class_row{"Google-chrome", "Chrome_WidgetWin_1"},
                                           class_row{"Microsoft-edge", "Chrome_WidgetWin_1"},
                                           class_row{"firefox-esr", "MozillaWindowClass"},
                                           class_row{"firefox", "MozillaWindowClass"},
                                           class_row{"XTerm", "XTerm"},
                                           class_row{"chromium", "chromium"}));

TEST_F(X11Layer, OwnClassesTitlesAndChildrenAreReadAsTheyAre)
{
    // The title goes beyond Latin-1 on purpose: it must come back from the window as the same
    // UTF-8 bytes.
    const auto b = browser("Chrome_WidgetWin_1", "Caméra – 监控", "Chrome_RenderWidgetHostHWND");
    ASSERT_NE(b.second, 0u);
    EXPECT_EQ(ws->text(b.first), "Caméra – 监控");
    EXPECT_EQ(ws->class_name(b.second), "Chrome_RenderWidgetHostHWND");
    const std::vector<window_handle> kids = ws->descendants(b.first);
    // A browser with a real child of its own must show that child alone, with no presented one
    // added next to it.
    EXPECT_EQ(kids, std::vector<window_handle>{b.second});
    EXPECT_EQ(ws->parent(b.second), b.first);
    window_rect r;
    ASSERT_TRUE(ws->rect(b.second, &r));
    EXPECT_EQ(r.x, 30);
    // The child starts 40 pixels below the top of its window, and rectangles are in screen
    // coordinates. That gives 50 + 40 = 90 here and, after the move to 200,100, 100 + 40 = 140
    // below.
    EXPECT_EQ(r.y, 50 + 40);
    ASSERT_TRUE(tell(0, "title Other"));
    EXPECT_EQ(ws->text(b.first), "Other");
    ASSERT_TRUE(tell(0, "move 200 100"));
    ASSERT_TRUE(ws->rect(b.second, &r));
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 140);
}

TEST_F(X11Layer, TopLevelWindowsComeFrontToBack)
{
    // The order of the two starts is the point: the window that is made later lies on top of the
    // earlier one.
    const auto back = browser("Back", "back");
    const auto front = browser("Front", "front");
    const std::vector<window_handle> tops = ws->top_level_windows();
    const auto b = std::find(tops.begin(), tops.end(), back.first);
    const auto f = std::find(tops.begin(), tops.end(), front.first);
    ASSERT_NE(b, tops.end());
    ASSERT_NE(f, tops.end());
    // The list runs from front to back, so the window in front has the smaller iterator. Both were
    // checked against end() first, since a missing window would make the comparison meaningless.
    EXPECT_LT(f, b);
}

TEST_F(X11Layer, VanishedWindowIsAnAnswerNotAFailure)
{
    const auto b = browser("Chromium", "Gone soon");
    ASSERT_NE(b.first, 0u);
    // The child's handle must be taken while the window still exists: afterwards descendants() is
    // empty, and front() on an empty vector is undefined.
    const window_handle render = ws->descendants(b.first).front();
    ASSERT_TRUE(tell(0, "vanish"));
    EXPECT_TRUE(wait_for([&] { return !ws->exists(b.first); }));
    EXPECT_FALSE(ws->exists(render));
    // For a window that is gone each question has a plain empty answer: an empty string, false, an
    // empty list or 0. Callers need no check beforehand, which couldn't help anyway, as a window
    // may vanish between two calls.
    EXPECT_EQ(ws->class_name(b.first), "");
    EXPECT_EQ(ws->class_name(render), "");
    EXPECT_EQ(ws->text(b.first), "");
    window_rect r;
    EXPECT_FALSE(ws->rect(render, &r));
    EXPECT_TRUE(ws->descendants(b.first).empty());
    EXPECT_FALSE(ws->set_owner(b.first, 0));
    EXPECT_EQ(ws->owner(b.first), 0u);
}

TEST_F(X11Layer, OwnerIsTheTopLevelOfTheWindowGiven)
{
    const auto owned = browser("Owned", "owned");
    const auto host = browser("Chromium", "host");
    const window_handle render = ws->descendants(host.first).front();
    // The owner is given as the render child, but owner() must name the top-level window above it.
    // Setting 0 below takes the owner away again.
    ASSERT_TRUE(ws->set_owner(owned.first, render));
    EXPECT_EQ(ws->owner(owned.first), host.first);
    EXPECT_TRUE(ws->set_frameless(owned.first));
    ASSERT_TRUE(ws->set_owner(owned.first, 0));
    EXPECT_EQ(ws->owner(owned.first), 0u);
}

namespace {

// One round of the questions the client's follow timer asks.
struct follow_answers
{
    bool exists = false, shown = false;
    std::string cls, text;
    window_rect rect;
    window_handle parent = 0;
};

// Class, parent, existence and rectangle are asked of the render child, text and visibility of the
// top-level window. A caller that wants these answers without requests therefore has to watch
// both.
follow_answers ask(x11_window_system &ws, window_handle render, window_handle top)
{
    follow_answers a;
    a.exists = ws.exists(render);
    a.cls = ws.class_name(render);
    a.parent = ws.parent(render);
    a.text = ws.text(top);
    a.shown = ws.is_shown(top);
    ws.rect(render, &a.rect);
    return a;
}

} // namespace

TEST_F(X11Layer, WatchedWindowIsAnsweredWithoutRequestsUntilItChanges)
{
    const auto b = browser("Chromium", "Page - Chromium");
    ASSERT_NE(b.first, 0u);
    const window_handle render = ws->descendants(b.first).front();
    ws->watch(render);
    ws->watch(b.first);
    // This first round comes before the counter is read, so it may still send requests to learn
    // the answers. Only the repeated rounds have to be free of them.
    const follow_answers first = ask(*ws, render, b.first);
    EXPECT_TRUE(first.exists);
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.cls, "Chrome_RenderWidgetHostHWND");
    EXPECT_EQ(first.text, "Page - Chromium");
    EXPECT_EQ(first.parent, b.first);

    // An idle tick: nothing changed, nothing is asked.
    const unsigned long before = ws->requests_sent();
    // Twenty rounds of six questions make 120 answers, and the request count must not move by even
    // one.
    for (int i = 0; i < 20; ++i) {
        const follow_answers again = ask(*ws, render, b.first);
        EXPECT_EQ(again.rect.x, first.rect.x);
        EXPECT_EQ(again.text, first.text);
    }
    EXPECT_EQ(ws->requests_sent(), before);

    // Changes are seen from the notices that follow them.
    ASSERT_TRUE(tell(0, "move 200 150"));
    // A watched window is answered from what the notices have told so far, and a notice may arrive
    // after the browser's "ok". The new position is therefore waited for and not checked just
    // once.
    EXPECT_TRUE(wait_for([&] {
        window_rect r;
        return ws->rect(render, &r) && r.x == 200 && r.y == 150;
    }));
    ASSERT_TRUE(tell(0, "title Other - Chromium"));
    EXPECT_TRUE(wait_for([&] { return ws->text(b.first) == "Other - Chromium"; }));
    ASSERT_TRUE(tell(0, "unmap"));
    // Unmapping the top-level window must hide its render child as well, though the command names
    // no child.
    EXPECT_TRUE(wait_for([&] { return !ws->is_shown(b.first) && !ws->is_shown(render); }));
    ASSERT_TRUE(tell(0, "map"));
    EXPECT_TRUE(wait_for([&] { return ws->is_shown(b.first); }));
    ASSERT_TRUE(tell(0, "vanish"));
    EXPECT_TRUE(wait_for([&] { return !ws->exists(render) && !ws->exists(b.first); }));
}

TEST_F(X11Layer, UnwatchedWindowIsAskedEachTime)
{
    const auto b = browser("Firefox-esr", "Page - Mozilla Firefox");
    ASSERT_NE(b.first, 0u);
    EXPECT_TRUE(ws->is_shown(b.first));
    // Counted after the first question, so the increase below must come from the call to rect()
    // alone.
    const unsigned long before = ws->requests_sent();
    window_rect r;
    ASSERT_TRUE(ws->rect(b.first, &r));
    EXPECT_GT(ws->requests_sent(), before);
    ASSERT_TRUE(tell(0, "unmap"));
    // No waiting here, unlike for a watched window: the question goes to the server itself, so the
    // answer is current as soon as the browser has said "ok".
    EXPECT_FALSE(ws->is_shown(b.first));
}

namespace {

// Colours are 0xRRGGBB and must match the hex strings given to window(): "00c000" for the green
// backdrop and "ff00ff" for the magenta window.
constexpr uint32_t kBackdrop = 0x00c000, kVideo = 0xff00ff;

// A window clipped to a part of itself, over a backdrop window, on a
// desktop with a window manager or none: the screen shows the window only
// inside that part.
class X11Clip : public ::testing::TestWithParam<test_support::wm_kind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.ok());
        // The window manager comes after the server and before any window, so that it manages them
        // from the start. The kind without a manager takes the same path and must report ok() too.
        m_wm = test_support::start_window_manager(m_x, GetParam());
        ASSERT_TRUE(m_wm->ok()) << m_wm->why().toStdString() << "\n" << m_x.state().toStdString();
        ws = std::make_unique<x11_window_system>(m_x.display().toLatin1().constData());
        ASSERT_TRUE(ws->is_open());
    }

    void TearDown() override
    {
        for (auto &p : m_windows) {
            p->closeWriteChannel();
            if (!p->waitForFinished(2000)) {
                // kill() only sends the signal, so the second wait is what sees the process end.
                p->kill();
                p->waitForFinished(2000);
            }
        }
        // The layer must close its connection while the server still runs. By declaration order
        // alone ws would be destroyed after m_x.
        ws.reset();
        m_wm.reset();
    }

    // A plain top-level window of one colour; its id, or 0.
    window_handle window(const QString &geometry, const QString &colour)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_x.display());
        p->setProcessEnvironment(env);
        p->start(QString(FAKE_BROWSER), {"--class", "Plain", "--title", colour, "--geometry",
                                         geometry, "--background", colour});
        QByteArray out;
        // A window manager on a loaded machine takes its time to map it.
        wait_for(
            [&] {
                p->waitForReadyRead(50);
                out += p->readAllStandardOutput();
                return out.contains('\n');
            },
            30000);
        m_windows.push_back(std::move(p));
        const QList<QByteArray> parts = out.trimmed().split(' ');
        return parts.size() == 3 ? parts[1].toULongLong() : 0;
    }

    // Reads one pixel of the root window, whose image includes the windows shown on it, so this is
    // what the screen shows. Each call uses a connection of its own, apart from the one under
    // test. A failed read gives 0xffffffff, which no real pixel can equal, as those are masked to
    // 24 bits.
    uint32_t pixel(int x, int y)
    {
        Display *d = XOpenDisplay(m_x.display().toLatin1().constData());
        if (!d)
            return 0xffffffff;
        uint32_t p = 0xffffffff;
        if (XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
            p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
            XDestroyImage(img);
        }
        XCloseDisplay(d);
        return p;
    }

    // A compositing manager's shadow darkens what lies near a window, so
    // colours are told apart by their hue.
    bool screen_shows(int x, int y, uint32_t colour)
    {
        // Green darkened to 0x008000 still passes: red and blue stay below 0x40 and green is above
        // 0x60. The failure value 0xffffffff passes neither test, so a failed read is simply tried
        // again.
        auto green = [](uint32_t p) {
            return ((p >> 16) & 0xff) < 0x40 && ((p >> 8) & 0xff) > 0x60 && (p & 0xff) < 0x40;
        };
        auto magenta = [](uint32_t p) {
            return ((p >> 16) & 0xff) > 0x60 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) > 0x60;
        };
        // Drawing lags behind the request that causes it, so the point is polled for up to 5
        // seconds. A colour other than kBackdrop is taken to mean magenta.
        return wait_for([&] {
            const uint32_t p = pixel(x, y);
            return colour == kBackdrop ? green(p) : magenta(p);
        });
    }

    std::unique_ptr<x11_window_system> ws;

private:
    test_support::x_server m_x;
    std::unique_ptr<test_support::window_manager> m_wm;
    std::vector<std::unique_ptr<QProcess>> m_windows;
};

} // namespace

TEST_P(X11Clip, OnlyTheGivenPartIsOnTheScreenAndNoClipShowsAll)
{
    ASSERT_NE(window("600x400+50+50", "00c000"), 0u);
    const window_handle video = window("300x200+150+150", "ff00ff");
    ASSERT_NE(video, 0u);
    window_rect r;
    ASSERT_TRUE(wait_for([&] { return ws->rect(video, &r) && r.width == 300; }));
    // The points are derived from the actual rectangle because a window manager may move the
    // window. At 150,150 they are 300,190 and 300,310. Rows 40 and 160 of the 200 fall into the
    // upper and the lower half, and the larger backdrop lies behind both.
    const int top_x = r.x + 150, top_y = r.y + 40, low_y = r.y + 160;
    ASSERT_TRUE(screen_shows(top_x, low_y, kVideo));

    // The upper half only: a region reaching below the browser's edge.
    const window_rect upper{0, 0, 300, 100};
    // The clip is relative to the window's own corner, not to the screen: this one keeps rows 0 to
    // 99.
    ASSERT_TRUE(ws->set_clip(video, &upper));
    EXPECT_TRUE(screen_shows(top_x, low_y, kBackdrop)) << std::hex << pixel(top_x, low_y);
    EXPECT_TRUE(screen_shows(top_x, top_y, kVideo)) << std::hex << pixel(top_x, top_y);

    // The lower half only: a region scrolled above the page's top.
    const window_rect lower{0, 100, 300, 100};
    // The clip isn't cleared in between, so this also shows that a new one replaces the old:
    // merged with the upper half the whole window would be visible, and cut with it nothing.
    ASSERT_TRUE(ws->set_clip(video, &lower));
    EXPECT_TRUE(screen_shows(top_x, top_y, kBackdrop)) << std::hex << pixel(top_x, top_y);
    EXPECT_TRUE(screen_shows(top_x, low_y, kVideo)) << std::hex << pixel(top_x, low_y);

    const window_rect nothing{0, 0, 0, 0};
    // An empty rectangle hides everything, whereas the null pointer below removes the clip. The
    // two must not be mixed up.
    ASSERT_TRUE(ws->set_clip(video, &nothing));
    EXPECT_TRUE(screen_shows(top_x, low_y, kBackdrop)) << std::hex << pixel(top_x, low_y);

    ASSERT_TRUE(ws->set_clip(video, nullptr));
    EXPECT_TRUE(screen_shows(top_x, top_y, kVideo)) << std::hex << pixel(top_x, top_y);
    EXPECT_TRUE(screen_shows(top_x, low_y, kVideo)) << std::hex << pixel(top_x, low_y);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11Clip,
                         ::testing::Values(test_support::wm_kind::none,
                                           test_support::wm_kind::openbox,
                                           test_support::wm_kind::xfwm4),
                         [](const ::testing::TestParamInfo<test_support::wm_kind> &info) {
                             // GoogleTest allows only letters, digits and underscores in the names
                             // made here.
                             return std::string(test_support::wm_name(info.param));
                         });
