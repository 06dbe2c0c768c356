// Which part of the client's window is shown, computed by the follow over an
// in-memory desktop: only what lies over the page's viewport and inside the
// browser's window, with and without the page's place from accessibility.
#include <client/app/MainWidget.h>
#include <client/app/PluginController.h>

#include <platform/window/fake_window_system.h>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

using platform::fake_window_system;
using platform::window_rect;

namespace {

// The browser's top-level window on the screen.
constexpr window_rect kTop{100, 80, 800, 600};

// A page viewport that answers at once with a fixed rectangle.
class fixed_viewport : public platform::page_viewport
{
public:
    explicit fixed_viewport(const window_rect &page) : m_page(page) {}
    bool locate(const std::string &, const window_rect &, window_rect *page) override
    {
        *page = m_page;
        m_located = true;
        return true;
    }
    void refresh(const window_rect &, std::function<void(bool, const window_rect &)> done) override
    {
        done(true, m_page);
    }
    bool located() const override { return m_located; }
    bool refreshing() const override { return false; }

private:
    window_rect m_page;
    bool m_located = false;
};

struct clip_row
{
    const char *name;
    bool page_known;
    window_rect page;    // the page's viewport on the screen, when known
    window_rect request; // Command 302
    bool clipped;
    window_rect shown; // in the window's own coordinates
};

inline void PrintTo(const clip_row &row, std::ostream *os)
{
    *os << row.name;
}

class ClientClip : public ::testing::TestWithParam<clip_row>
{
};

} // namespace

TEST_P(ClientClip, ShowsOnlyWhatLiesOverThePage)
{
    const clip_row &row = GetParam();
    fake_window_system ws;
    const platform::window_handle top = ws.add("Chrome_WidgetWin_1", "Cam - Chromium", 0, kTop);
    ws.add("Chrome_RenderWidgetHostHWND", "", top, kTop);
    std::unique_ptr<platform::page_viewport> viewport;
    if (row.page_known)
        viewport = std::make_unique<fixed_viewport>(row.page);
    PluginController controller(&ws, std::move(viewport));
    browser_query q;
    q.kind = BROWSER_CHROMIUM_ANY;
    std::strcpy(q.title, "Cam");
    ASSERT_TRUE(controller.init(q));
    controller.setVisible(true);
    controller.setGeometry(
        QRect(row.request.x, row.request.y, row.request.width, row.request.height));
    controller.followBrowser();
    const auto window = platform::window_handle(controller.mainWidget()->winId());
    window_rect shown;
    ASSERT_EQ(ws.clip(window, &shown), row.clipped);
    if (row.clipped) {
        EXPECT_EQ(shown.x, row.shown.x);
        EXPECT_EQ(shown.y, row.shown.y);
        EXPECT_EQ(shown.width, row.shown.width);
        EXPECT_EQ(shown.height, row.shown.height);
    }

    // Full screen shows the whole window.
    controller.setFullScreen(true);
    EXPECT_FALSE(ws.clip(window, &shown));
    controller.setFullScreen(false);
    // The window is deleted later; the next row makes a new one.
    controller.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Without the page's place the offsets count from the top-level's corner;
// with it, from the page's (100, 80) + (0, 100), an 800 x 400 viewport.
constexpr window_rect kPage{100, 180, 800, 400};

INSTANTIATE_TEST_SUITE_P(
    Rows, ClientClip,
    ::testing::Values(
        clip_row{"InsideTheWindow", false, {}, {10, 20, 320, 200}, false, {}},
        clip_row{"BelowTheWindowsBottom", false, {}, {0, 500, 320, 200}, true, {0, 0, 320, 100}},
        clip_row{"BeyondTheWindowsRight", false, {}, {600, 0, 320, 200}, true, {0, 0, 200, 200}},
        clip_row{"InsideThePage", true, kPage, {10, 20, 320, 200}, false, {}},
        clip_row{"BelowThePagesBottom", true, kPage, {0, 350, 320, 200}, true, {0, 0, 320, 50}},
        clip_row{
            "ScrolledAboveThePage", true, kPage, {0, -100, 320, 200}, true, {0, 100, 320, 100}},
        clip_row{"WhollyAboveThePage", true, kPage, {0, -300, 320, 200}, true, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<clip_row> &info) { return std::string(info.param.name); });
