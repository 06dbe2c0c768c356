// The follow's answers over an in-memory desktop, a scripted accessibility
// tree and a clock the test moves: where the window goes, whether it shows
// and what of it shows, through orderings of window changes and the
// browser's late or early answers. No test here waits for real time.
#include <client/app/browser_operations.h>
#include <client/app/find_browser.h>
#include <client/app/follow_clock.h>
#include <client/app/page_follow.h>

#include <platform/window/fake_window_system.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using platform::fake_window_system;
using platform::window_handle;
using platform::window_insets;
using platform::window_rect;

// ADL finds it for QPoint, a type of the global namespace.
inline void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

class manual_clock : public follow_clock
{
public:
    qint64 now_ms() override { return m_now; }
    void after(int ms, std::function<void()> task) override
    {
        m_tasks.emplace(m_now + ms, std::move(task));
    }
    // Moves on by `ms`, running the tasks that fall due on the way.
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        while (!m_tasks.empty() && m_tasks.begin()->first <= end) {
            auto it = m_tasks.begin();
            m_now = std::max(m_now, it->first);
            auto task = std::move(it->second);
            m_tasks.erase(it);
            task();
        }
        m_now = end;
    }

private:
    qint64 m_now = 1000000;
    std::multimap<qint64, std::function<void()>> m_tasks;
};

// The browser's accessibility tree: it answers a question when the test
// says so, with the rectangle the test gives.
class scripted_viewport : public platform::page_viewport
{
public:
    window_rect page;
    std::function<void(bool, const window_rect &)> pending;

    bool locate(const std::string &, const window_rect &, window_rect *out) override
    {
        *out = page;
        m_located = true;
        return true;
    }
    void refresh(const window_rect &, std::function<void(bool, const window_rect &)> done) override
    {
        if (!pending)
            pending = std::move(done);
    }
    bool located() const override { return m_located; }
    bool refreshing() const override { return bool(pending); }

    bool answer(const window_rect &r)
    {
        if (!pending)
            return false;
        auto done = std::move(pending);
        pending = nullptr;
        done(true, r);
        return true;
    }

private:
    bool m_located = false;
};

const char kTitle[] = "Camera page";
const window_rect kWindow{100, 80, 1000, 700};
const window_rect kScreen{0, 0, 1920, 1080};
constexpr int kBars = 143;
const QRect kAsked(10, 20, 640, 360);

window_rect below_bars(const window_rect &w, const window_insets &shadow = {}, int bars = kBars)
{
    return {w.x + shadow.left, w.y + shadow.top + bars, w.width - shadow.left - shadow.right,
            w.height - shadow.top - shadow.bottom - bars};
}

// One thing that happens on the desktop, in a row's order.
struct event
{
    enum kind {
        window, // the browser's window takes `rect` and the shadow `shadow`
        answer, // the question on its way is answered with `rect`
        ask,    // the page sends its place and size `request`
        ticks,  // `count` turns of the follow, 50 ms apart, nothing answered
        settle, // `count` turns, each question answered with `rect`
        noisy,  // as settle, a notice that moves nothing before each answer
        expect, // the window goes to `rect`'s corner plus the offset asked
    } what;
    window_rect rect;
    window_insets shadow;
    int count = 1;
    QRect request;
};

event on_window(window_rect r, window_insets shadow = {})
{
    return {event::window, r, shadow, 1, {}};
}
event answer(window_rect r)
{
    return {event::answer, r, {}, 1, {}};
}
event settle(window_rect r, int n = 3)
{
    return {event::settle, r, {}, n, {}};
}
// A browser that keeps changing its window's properties (Firefox for a
// second after it went full screen) while the window stays where it is.
event noisy_settle(window_rect r, int n)
{
    return {event::noisy, r, {}, n, {}};
}
event ticks(int n)
{
    return {event::ticks, {}, {}, n, {}};
}
event expect_at(window_rect page)
{
    return {event::expect, page, {}, 1, {}};
}
event ask(QRect request)
{
    return {event::ask, {}, {}, 1, request};
}

struct order_row
{
    const char *name;
    window_insets shadow; // of the window at the start
    std::vector<event> events;
};

inline void PrintTo(const order_row &row, std::ostream *os)
{
    *os << row.name;
}

class FollowPolicy : public ::testing::TestWithParam<order_row>
{
protected:
    void start(const window_insets &shadow)
    {
        top = ws.add("Chrome_WidgetWin_1", std::string(kTitle) + " - Chromium", 0, kWindow);
        render = ws.add("Chrome_RenderWidgetHostHWND", "", top, kWindow);
        ws.set_frame_extents(top, shadow);
        browser_query q;
        q.kind = 0;
        strncpy(q.title, kTitle, sizeof(q.title) - 1);
        browser.reset(find_browser(&ws, q));
        ASSERT_TRUE(browser);
        auto owned = std::make_unique<scripted_viewport>();
        viewport = owned.get();
        viewport->page = below_bars(kWindow, shadow);
        follow = std::make_unique<page_follow>(&ws, browser.get(), std::move(owned), &clock);
        follow->start();
        follow->ask(kAsked);
        follow->asked_visible(true);
    }

    void tick()
    {
        clock.advance(50);
        follow->tick(true);
    }

    void play(const event &e)
    {
        switch (e.what) {
        case event::window:
            ws.set_rect(top, e.rect);
            ws.set_rect(render, e.rect);
            ws.set_frame_extents(top, e.shadow);
            break;
        case event::answer:
            ASSERT_TRUE(viewport->answer(e.rect)) << "no question on its way";
            break;
        case event::ask:
            follow->ask(e.request);
            asked = e.request;
            break;
        case event::ticks:
            for (int i = 0; i < e.count; ++i)
                tick();
            break;
        case event::settle:
        case event::noisy:
            for (int i = 0; i < e.count; ++i) {
                tick();
                if (e.what == event::noisy) {
                    window_rect same;
                    ws.rect(top, &same);
                    ws.set_rect(top, same);
                }
                viewport->answer(e.rect);
                clock.advance(10);
            }
            break;
        case event::expect:
            EXPECT_TRUE(follow->may_show());
            EXPECT_EQ(follow->target(), QPoint(e.rect.x, e.rect.y) + asked.topLeft())
                << "page at " << e.rect.x << "," << e.rect.y;
            break;
        }
    }

    fake_window_system ws;
    manual_clock clock;
    std::unique_ptr<browser_operations> browser;
    scripted_viewport *viewport = nullptr;
    std::unique_ptr<page_follow> follow;
    window_handle top = 0, render = 0;
    QRect asked = kAsked;
};

} // namespace

TEST_P(FollowPolicy, TheWindowEndsOverThePageWhateverTheOrder)
{
    const order_row &row = GetParam();
    start(row.shadow);
    ASSERT_FALSE(HasFatalFailure());
    tick();
    ASSERT_TRUE(follow->may_show());
    ASSERT_TRUE(viewport->answer(below_bars(kWindow, row.shadow)));
    for (size_t i = 0; i < row.events.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "event " << i);
        play(row.events[i]);
        if (HasFatalFailure())
            return;
    }
}

namespace {

const window_insets kShadow{16, 16, 10, 32};
const window_rect kMoved{300, 200, 1000, 700};
// Where mutter keeps a window asked to go partly off the screen, and the
// place a browser then tells for its page: that of the frame's corner.
const window_rect kKept{100, 332, 1000, 700};
constexpr int kFrameTitle = 30;

window_rect shifted(window_rect r, int dx, int dy)
{
    return {r.x + dx, r.y + dy, r.width, r.height};
}

const order_row kOrders[] = {
    {"AnswerAskedBeforeAMaximise",
     {},
     {ticks(1), on_window(kScreen), answer(below_bars(kWindow)), expect_at(below_bars(kScreen)),
      settle(below_bars(kScreen)), expect_at(below_bars(kScreen))}},
    {"OldRectangleAfterAMove",
     {},
     {on_window(kMoved), settle(below_bars(kWindow), 5), expect_at(below_bars(kMoved)),
      settle(below_bars(kMoved)), expect_at(below_bars(kMoved))}},
    // Chromium lays its page out for the full screen before the window
    // manager has moved its window: the first answer is the screen while
    // the window is still where it was.
    {"FullScreenAnsweredBeforeTheWindowMoves",
     {},
     {ticks(1), answer(kScreen), expect_at(below_bars(kWindow)), on_window(kScreen),
      settle(kScreen), expect_at(kScreen), ticks(25), settle(kScreen), expect_at(kScreen)}},
    {"FullScreenAnsweredBeforeTheShadowGoes",
     kShadow,
     {ticks(1), answer(kScreen), expect_at(below_bars(kWindow, kShadow)), on_window(kScreen),
      settle(kScreen), expect_at(kScreen), on_window(kWindow, kShadow),
      settle(below_bars(kWindow, kShadow)), expect_at(below_bars(kWindow, kShadow))}},
    {"FullScreenWithTheShadowAnsweredLate",
     kShadow,
     {on_window(kScreen), settle(below_bars(kWindow, kShadow), 4), expect_at(below_bars(kScreen)),
      settle(kScreen), expect_at(kScreen)}},
    // Within 300 ms, though the notices go on.
    {"FullScreenUnderNoticesThatMoveNothing",
     kShadow,
     {on_window(kScreen), noisy_settle(kScreen, 6), expect_at(kScreen)}},
    // A zoom moves and sizes the region inside the viewport; the viewport
    // stays.
    {"ZoomChange",
     {},
     {ask(QRect(15, 30, 960, 540)), expect_at(below_bars(kWindow)), settle(below_bars(kWindow)),
      expect_at(below_bars(kWindow)), ask(QRect(7, 13, 428, 241)), expect_at(below_bars(kWindow))}},
    // A move the window manager refused: the window stays, the browser
    // tells its page where the frame's corner is.
    {"RefusedMove",
     {},
     {on_window(kKept), settle(below_bars(kKept)), expect_at(below_bars(kKept)),
      settle(shifted(below_bars(kKept), 0, -kFrameTitle), 30), expect_at(below_bars(kKept))}},
    {"RefusedMoveAfterAMove",
     {},
     {on_window(kKept), settle(shifted(below_bars(kKept), 0, -kFrameTitle), 30),
      expect_at(below_bars(kKept))}},
};

INSTANTIATE_TEST_SUITE_P(Orders, FollowPolicy, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<order_row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
