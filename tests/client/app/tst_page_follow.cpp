// Where the follow puts the client's window while the browser window
// changes and the page's place arrives late: an in-memory desktop with a
// Chromium window and a page viewport whose answers the test gives when
// it likes, as a browser's accessibility bus does.
#include <client/app/MainWidget.h>
#include <client/app/PluginController.h>

#include <platform/window/fake_window_system.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

// ADL finds it for QPoint, a type of the global namespace.
inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

using platform::fake_window_system;
using platform::window_handle;
using platform::window_rect;

namespace {

// What the scripted browser tells: whether there is a bus to ask, the
// page's screen rectangle once it has one, and the question waiting for
// its answer.
struct browser_script
{
    bool searchable = true;
    bool searched_all = true;
    bool has_page = true;
    window_rect page;
    int locates = 0;
    std::function<void(bool, const window_rect &)> pending;

    // Answers the waiting question with this rectangle; false when none
    // was asked.
    bool answer(const window_rect &r)
    {
        if (!pending)
            return false;
        auto done = std::move(pending);
        pending = nullptr;
        done(true, r);
        return true;
    }
};

class scripted_viewport : public platform::page_viewport
{
public:
    explicit scripted_viewport(std::shared_ptr<browser_script> s) : m_s(std::move(s)) {}
    bool locate(const std::string &, const window_rect &, window_rect *page) override
    {
        ++m_s->locates;
        m_located = m_s->searchable && m_s->has_page;
        if (m_located)
            *page = m_s->page;
        return m_located;
    }
    void refresh(const window_rect &, std::function<void(bool, const window_rect &)> done) override
    {
        if (!m_s->pending)
            m_s->pending = std::move(done);
    }
    bool located() const override { return m_located; }
    bool refreshing() const override { return bool(m_s->pending); }
    bool searchable() const override { return m_s->searchable; }
    bool searched_all() const override { return m_s->searched_all; }

private:
    std::shared_ptr<browser_script> m_s;
    bool m_located = false;
};

const char kTitle[] = "Camera page";
const char kWindowText[] = "Camera page - Chromium";
// The page starts this far below the window's corner (toolbar, info bar).
constexpr int kPageTop = 143;
const QPoint kOffset(10, 20);
const window_rect kWindow{100, 80, 1000, 700};

window_rect page_in(const window_rect &w, int top = kPageTop)
{
    return {w.x, w.y + top, w.width, w.height - top};
}

class PageFollow : public ::testing::Test
{
protected:
    void SetUp() override { script->page = page_in(kWindow); }

    void TearDown() override
    {
        controller->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.reset();
    }

    void start()
    {
        top = ws.add("Chrome_WidgetWin_1", kWindowText, 0, kWindow);
        render = ws.add("Chrome_RenderWidgetHostHWND", "", top, kWindow);
        controller =
            std::make_unique<PluginController>(&ws, std::make_unique<scripted_viewport>(script));
        browser_query q;
        q.kind = 0;
        strncpy(q.title, kTitle, sizeof(q.title) - 1);
        ASSERT_TRUE(controller->init(q));
        controller->setVisible(true);
        controller->setGeometry(QRect(kOffset, QSize(640, 360)));
    }

    void set_window(const window_rect &r)
    {
        ws.set_rect(top, r);
        ws.set_rect(render, r);
    }

    // One turn of the 50 ms follow.
    void tick()
    {
        controller->followBrowser();
        QCoreApplication::processEvents();
    }

    // Ticks for about this long, as the follow timer would.
    void follow_for(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            tick();
            QThread::msleep(50);
        }
    }

    bool shown() const { return controller->mainWidget()->isVisible(); }
    QPoint place() const { return controller->mainWidget()->pos(); }
    static QPoint at(const window_rect &page) { return QPoint(page.x, page.y) + kOffset; }

    fake_window_system ws;
    std::shared_ptr<browser_script> script = std::make_shared<browser_script>();
    std::unique_ptr<PluginController> controller;
    window_handle top = 0, render = 0;
};

// A change of the browser window while a question about the page is on its
// way, and the page's place after it.
struct change_row
{
    const char *name;
    window_rect window;
    int page_top; // where the browser then draws its page
};

inline void PrintTo(const change_row &row, std::ostream *os)
{
    *os << row.name;
}

class PageFollowChange : public PageFollow, public ::testing::WithParamInterface<change_row>
{
};

} // namespace

TEST_P(PageFollowChange, AnAnswerAskedBeforeTheChangeDoesNotPutTheWindowBack)
{
    start();
    tick();
    ASSERT_TRUE(shown());
    ASSERT_EQ(place(), at(page_in(kWindow)));
    ASSERT_TRUE(bool(script->pending)) << "the follow asks for the page's place";

    const change_row &row = GetParam();
    set_window(row.window);
    tick();
    // The window's corner is known at once, the page's place inside it is
    // still the last one told.
    EXPECT_EQ(place(), at(page_in(row.window)));
    // The answer to the question asked before the change arrives now: it
    // tells where the page was then.
    ASSERT_TRUE(script->answer(page_in(kWindow)));
    EXPECT_EQ(place(), at(page_in(row.window))) << "back at the old place";
    tick();
    EXPECT_EQ(place(), at(page_in(row.window)));

    // Asked after the change, the answer counts.
    const window_rect now = page_in(row.window, row.page_top);
    ASSERT_TRUE(script->answer(now)) << "the follow asks again after dropping an answer";
    EXPECT_EQ(place(), at(now));
    for (int i = 0; i < 3; ++i) {
        tick();
        script->answer(now);
    }
    EXPECT_EQ(place(), at(now));
}

// A browser that has not laid its page out again after the change answers
// questions asked after it with the page's old rectangle, or its old place,
// for a while: the
// window keeps the page's place inside the browser window, and takes the
// first new answer.
TEST_P(PageFollowChange, AnOldRectangleAskedForAfterTheChangeDoesNotPutTheWindowBack)
{
    start();
    tick();
    ASSERT_EQ(place(), at(page_in(kWindow)));
    ASSERT_TRUE(script->answer(page_in(kWindow)));

    const change_row &row = GetParam();
    set_window(row.window);
    const window_rect old = page_in(kWindow);
    // Part way through: the old place with the new size.
    const window_rect half{old.x, old.y, row.window.width, row.window.height - row.page_top};
    for (int i = 0; i < 10; ++i) {
        tick();
        if (script->pending)
            script->answer(i % 2 ? half : old);
        EXPECT_EQ(place(), at(page_in(row.window))) << "answer " << i << " put it back";
    }
    const window_rect now = page_in(row.window, row.page_top);
    tick();
    ASSERT_TRUE(script->answer(now));
    EXPECT_EQ(place(), at(now));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageFollowChange,
    ::testing::Values(change_row{"Maximise", {0, 0, 1920, 1080}, kPageTop},
                      change_row{"FullScreenWithoutBars", {0, 0, 1920, 1080}, 0},
                      change_row{"Move", {300, 200, 1000, 700}, kPageTop}),
    [](const ::testing::TestParamInfo<change_row> &info) { return std::string(info.param.name); });

// A browser drawing its own frame under a compositor keeps its shadow
// inside its window; a maximise takes the shadow away at once, while the
// browser tells the page's restored place for a while. The window keeps
// the page's place from the frame the user sees, both ways.
TEST_F(PageFollow, AShadowGoneWithAMaximiseMovesThePageWithTheFrame)
{
    const platform::window_insets shadow{16, 16, 10, 32};
    auto inside = [&](const window_rect &page) {
        return window_rect{page.x + shadow.left, page.y + shadow.top, page.width, page.height};
    };
    start();
    ws.set_frame_extents(top, shadow);
    const window_rect restored = inside(page_in(kWindow));
    script->page = restored;
    tick();
    ASSERT_EQ(place(), at(restored));
    script->answer(restored);

    const window_rect maximised{0, 0, 1920, 1080};
    set_window(maximised);
    ws.set_frame_extents(top, {});
    for (int i = 0; i < 10; ++i) {
        tick();
        script->answer(restored);
        EXPECT_EQ(place(), at(page_in(maximised))) << "maximised, answer " << i;
    }
    tick();
    ASSERT_TRUE(script->answer(page_in(maximised)));
    EXPECT_EQ(place(), at(page_in(maximised)));

    set_window(kWindow);
    ws.set_frame_extents(top, shadow);
    for (int i = 0; i < 10; ++i) {
        tick();
        script->answer(page_in(maximised));
        EXPECT_EQ(place(), at(restored)) << "restored, answer " << i;
    }
}

TEST_F(PageFollow, ReturningToTheTabShowsTheWindowWhereThePageWasNeverAtTheCorner)
{
    start();
    tick();
    ASSERT_EQ(place(), at(page_in(kWindow)));
    ASSERT_TRUE(bool(script->pending));

    ws.set_text(top, "Other tab - Chromium");
    tick();
    EXPECT_FALSE(shown());
    // The question asked on the page's tab is answered once the tab is in
    // the background: a hidden document lies at the window's corner.
    ASSERT_TRUE(script->answer(kWindow));
    tick();

    ws.set_text(top, kWindowText);
    // Every place the window is shown at on the way back is the page's.
    for (int i = 0; i < 5; ++i) {
        tick();
        if (shown()) {
            EXPECT_EQ(place(), at(page_in(kWindow))) << "tick " << i;
        }
        script->answer(page_in(kWindow));
    }
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));
}

TEST_F(PageFollow, AnAnswerAskedOnTheOtherTabIsNotTakenAfterTheReturn)
{
    start();
    tick();
    ASSERT_TRUE(bool(script->pending));
    ws.set_text(top, "Other tab - Chromium");
    tick();
    ws.set_text(top, kWindowText);
    tick();
    // The late answer was asked before the tab went away and back.
    ASSERT_TRUE(script->answer(kWindow));
    EXPECT_EQ(place(), at(page_in(kWindow)));
    tick();
    ASSERT_TRUE(script->answer(page_in(kWindow)));
    tick();
    ASSERT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));
}

// Opening another tab shows a bar above the page for a moment before the
// title changes; the place taken then is not where the window shows when
// the tab comes back: it waits for the page to tell its place again, and
// without an answer shows at the last place after a moment.
TEST_F(PageFollow, BackOnTheTabTheWindowShowsOnlyOnceThePageToldItsPlaceAgain)
{
    start();
    tick();
    ASSERT_TRUE(script->answer(page_in(kWindow)));
    tick();
    ASSERT_TRUE(script->answer(page_in(kWindow, kPageTop + 29)));
    ws.set_text(top, "New Tab - Chromium");
    tick();
    EXPECT_FALSE(shown());
    ws.set_text(top, kWindowText);
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_FALSE(shown()) << "tick " << i << ": shown before the page told its place";
        if (script->pending)
            break;
    }
    ASSERT_TRUE(script->answer(page_in(kWindow)));
    tick();
    ASSERT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));

    // A browser that does not answer: the last place, a moment later.
    ws.set_text(top, "New Tab - Chromium");
    tick();
    ws.set_text(top, kWindowText);
    tick();
    EXPECT_FALSE(shown());
    follow_for(400);
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));
}

TEST_F(PageFollow, UntilThePageIsFoundTheWindowStaysHiddenThenShowsAtThePage)
{
    // The browser builds its accessibility tree on the first questions:
    // the first searches find no document.
    script->has_page = false;
    start();
    tick();
    EXPECT_FALSE(shown()) << "shown at the window's corner before the page was found";
    follow_for(300);
    EXPECT_FALSE(shown());
    script->has_page = true;
    const int before = script->locates;
    // Searched again within a few ticks, not seconds later.
    follow_for(600);
    EXPECT_GT(script->locates, before);
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));
}

TEST_F(PageFollow, WithoutAnAccessibilityBusTheCornerIsTakenAtOnce)
{
    script->searchable = false;
    start();
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), QPoint(kWindow.x, kWindow.y) + kOffset);
    tick();
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), QPoint(kWindow.x, kWindow.y) + kOffset);
}

TEST_F(PageFollow, ASearchThatNeverFindsThePageEndsAtTheCorner)
{
    script->has_page = false;
    start();
    follow_for(1000);
    EXPECT_FALSE(shown());
    // The documented fallback once the search has had its seconds.
    QElapsedTimer t;
    t.start();
    while (!shown() && t.elapsed() < 10000) {
        tick();
        QThread::msleep(50);
    }
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), QPoint(kWindow.x, kWindow.y) + kOffset);
    // Searched again now and then, not on every tick.
    const int before = script->locates;
    follow_for(500);
    EXPECT_LE(script->locates - before, 1);
}

TEST_F(PageFollow, SearchesCutShortByASlowBrowserKeepTheWindowHiddenLonger)
{
    // A loaded machine: each search runs out of time before it has asked
    // everything, so a page may still be there.
    script->has_page = false;
    script->searched_all = false;
    start();
    follow_for(5000);
    EXPECT_FALSE(shown()) << "the corner taken although no search was complete";
    script->has_page = true;
    script->searched_all = true;
    follow_for(600);
    EXPECT_TRUE(shown());
    EXPECT_EQ(place(), at(page_in(kWindow)));
}

TEST_F(PageFollow, AKeyPressNoticeDoesNotMakeTheAnswerStale)
{
    start();
    tick();
    ASSERT_TRUE(bool(script->pending));
    // The browser notes the key press that opened its bookmarks bar: the
    // window stays where it was, the page moves down inside it.
    ws.touch(top);
    tick();
    const window_rect lower = page_in(kWindow, kPageTop + 34);
    ASSERT_TRUE(script->answer(lower));
    EXPECT_EQ(place(), at(lower));
}
