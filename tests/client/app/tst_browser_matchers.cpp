// The five browser matchers and their window tests, on an in-memory desktop.
#include <client/app/browser_operations.h>
#include <client/app/find_browser.h>

#include <platform/window/fake_window_system.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>

using platform::fake_window_system;
using platform::window_handle;

namespace {

// A title too long for the field is cut one byte short of its size, which leaves the last byte for
// the terminator.
browser_query query(int kind, const char *title)
{
    browser_query q;
    q.kind = kind;
    strncpy(q.title, title, sizeof(q.title) - 1);
    return q;
}

// One window tree for each browser family, front to back: Edge, Chrome, 360, QQ, Firefox. Every
// test builds its own, because several go on to change titles and classes. The rectangles differ
// within a tree, so a test can tell which window's rectangle it was given.
struct desktop
{
    fake_window_system ws;
    window_handle edge_top = 0, edge_render = 0;
    window_handle chrome_top = 0, chrome_render = 0;
    window_handle firefox_top = 0;
    window_handle qq_top = 0, qq_render = 0;
    window_handle se_top = 0, se_render = 0;

    desktop()
    {
        // Added back to front: the last one is the front window.
        firefox_top = ws.add("MozillaWindowClass", "Cam - Mozilla Firefox", 0, {5, 5, 800, 600});
        qq_top = ws.add("QQBrowser_WidgetWin_1", "Cam - QQ", 0, {0, 0, 700, 500});
        // QQ has one level more than the others: the render window's parent is this inner window,
        // and the title sits on the grandparent.
        const window_handle qq_inner = ws.add("Chrome_WidgetWin_1", "", qq_top, {0, 30, 700, 470});
        qq_render = ws.add("Chrome_RenderWidgetHostHWND", "", qq_inner, {0, 60, 700, 440});
        se_top = ws.add("360seWindow", "Cam - 360 browser", 0);
        se_render = ws.add("Chrome_RenderWidgetHostHWND", "", se_top, {1, 2, 3, 4});
        chrome_top = ws.add("Chrome_WidgetWin_1", "Cam - Google Chrome", 0);
        chrome_render = ws.add("Chrome_RenderWidgetHostHWND", "", chrome_top, {10, 90, 1000, 700});
        ws.add("Toolbar", "", chrome_top); // in front of the render window
        edge_top = ws.add("Chrome_WidgetWin_1", "Cam - Microsoft Edge", 0);
        edge_render = ws.add("Chrome_RenderWidgetHostHWND", "", edge_top, {20, 100, 640, 480});
    }
};

// The expected window is a pointer to member because the rows are made before any desktop exists;
// the test applies it to the desktop it has just built.
struct match_row
{
    const char *name;
    int kind;
    const char *title;
    window_handle desktop::*expected; // null member: no match
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failures;
// otherwise it would dump the struct's bytes.
inline void PrintTo(const match_row &row, std::ostream *os)
{
    *os << row.name;
}

class FindBrowser : public ::testing::TestWithParam<match_row>
{
};

} // namespace

TEST_P(FindBrowser, PicksTheRenderWindowOfItsRow)
{
    desktop d;
    std::unique_ptr<browser_operations> ops(
        find_browser(&d.ws, query(GetParam().kind, GetParam().title)));
    // A row without an expected window must yield no operations object at all, rather than one
    // that reports itself invalid.
    if (!GetParam().expected) {
        EXPECT_EQ(ops, nullptr);
        return;
    }
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->hwnd(), d.*GetParam().expected);
    EXPECT_TRUE(ops->is_valid());
    EXPECT_TRUE(ops->is_title_match());
}

// "Cam" is in all five titles, so those rows show what the kind alone selects. "Google", "Firefox"
// and "QQ" each occur in a single title and show which windows a kind can reach: kind 0 finds QQ
// but not Firefox, and kind 1 refuses Chrome's window even though its title matches. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, FindBrowser,
    ::testing::Values(
        // Kind 0 meets the front window first: Edge's title names Edge.
        match_row{"AnyChromiumTakesFrontEdge", 0, "Cam", &desktop::edge_render},
        match_row{"EdgeKind", 1, "Cam", &desktop::edge_render},
        match_row{"ChromeByTitle", 0, "Google", &desktop::chrome_render},
        match_row{"ChromiumKindSkipsFirefox", 0, "Firefox", nullptr},
        match_row{"FirefoxUsesItsTopLevel", 2, "Cam", &desktop::firefox_top},
        match_row{"QqKind", 3, "Cam", &desktop::qq_render},
        match_row{"QqUnderAnyChromium", 0, "QQ", &desktop::qq_render},
        match_row{"Se360Kind", 4, "Cam", &desktop::se_render},
        match_row{"KindFiveMatchesNothing", 5, "Cam", nullptr},
        match_row{"UnknownKind", 9, "Cam", nullptr},
        match_row{"TitleNowhere", 0, "Nothing like it", nullptr},
        match_row{"EdgeNeedsEdgeInItsTitle", 1, "Google", nullptr}),
    [](const ::testing::TestParamInfo<match_row> &info) { return std::string(info.param.name); });

// The parameterized suite is registered as Rows/FindBrowser, so this plain test can use the bare
// name beside it. The front window has the right class and title but no render child, and the
// search has to go on to the one behind it.
TEST(FindBrowser, ChromiumTopLevelWithoutRenderChildIsSkipped)
{
    fake_window_system ws;
    const window_handle bare = ws.add("Chrome_WidgetWin_1", "Page", 0);
    const window_handle behind = ws.add("Chrome_WidgetWin_1", "Page", 0);
    ws.add("Chrome_RenderWidgetHostHWND", "", behind);
    // Leaves a handle that was handed out and is gone again, so the search also runs over a
    // desktop with a removed window.
    ws.remove(bare);
    const window_handle front = ws.add("Chrome_WidgetWin_1", "Page", 0);
    std::unique_ptr<browser_operations> ops(find_browser(&ws, query(0, "Page")));
    ASSERT_NE(ops, nullptr);
    // The render window's handle was not kept, so it is recognised by its parent.
    EXPECT_EQ(ws.parent(ops->hwnd()), behind);
    EXPECT_NE(ws.parent(ops->hwnd()), front);
}

TEST(ChromeOperations, TitleTestValidityAndRectangleFollowTheWindows)
{
    desktop d;
    std::unique_ptr<browser_operations> ops(find_browser(&d.ws, query(0, "Google")));
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->rect(), QRect(10, 90, 1000, 700));
    // The title test compares the whole text of the render window's parent.
    d.ws.set_text(d.chrome_top, "Cam - Google Chrome (1)");
    // The new title still contains the "Google" that was searched for, so this failure shows that
    // the later check is stricter than the search.
    EXPECT_FALSE(ops->is_title_match());
    d.ws.set_text(d.chrome_top, "Cam - Google Chrome");
    EXPECT_TRUE(ops->is_title_match());
    d.ws.set_text(d.chrome_top, "Other tab - Google Chrome");
    EXPECT_FALSE(ops->is_title_match());
    // The window still exists under the same handle; the changed class alone has to make it
    // invalid.
    d.ws.set_class(d.chrome_render, "Other");
    EXPECT_FALSE(ops->is_valid());
    d.ws.remove(d.chrome_top);
    EXPECT_FALSE(ops->is_valid());
    EXPECT_FALSE(ops->is_title_match());
}

// Unlike Chrome's, Edge's title may change as long as both parts remain. "Cam (2) - Microsoft
// Edge" has "Cam" and "Edge" and passes; "Cam (2) - Microsoft" has lost "Edge" and fails.
TEST(EdgeOperations, TitleMustStillContainTheBootTitleAndEdge)
{
    desktop d;
    std::unique_ptr<browser_operations> ops(find_browser(&d.ws, query(1, "Cam")));
    ASSERT_NE(ops, nullptr);
    // What is remembered is the title from the query, not the window's full text.
    EXPECT_EQ(ops->remembered_title(), "Cam");
    d.ws.set_text(d.edge_top, "Cam (2) - Microsoft Edge");
    EXPECT_TRUE(ops->is_title_match());
    d.ws.set_text(d.edge_top, "Cam (2) - Microsoft");
    EXPECT_FALSE(ops->is_title_match());
    EXPECT_EQ(ops->rect(), QRect(20, 100, 640, 480));
}

// The compositor child is what hwnd() gives, while the rectangle and the title are read from its
// parent. The two rectangles differ, 300x200 at y 2 against 300x160 at y 40, so a mix-up would
// show.
TEST(FirefoxOperations, CompositorWindowIsUsedWhenThereIsOne)
{
    fake_window_system ws;
    const window_handle top = ws.add("MozillaWindowClass", "Cam - Firefox", 0, {1, 2, 300, 200});
    const window_handle comp = ws.add("MozillaCompositorWindowClass", "", top, {1, 40, 300, 160});
    std::unique_ptr<browser_operations> ops(find_browser(&ws, query(2, "Cam")));
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->hwnd(), comp);
    // The rectangle is the parent's.
    EXPECT_EQ(ops->rect(), QRect(1, 2, 300, 200));
    EXPECT_TRUE(ops->is_title_match());
    ws.set_text(top, "Other - Firefox");
    EXPECT_FALSE(ops->is_title_match());
    // The row FirefoxUsesItsTopLevel accepts this class on a window taken as the top level; a
    // window taken as the compositor must not pass with it.
    ws.set_class(comp, "MozillaWindowClass");
    EXPECT_FALSE(ops->is_valid());
}

TEST(QqOperations, RectangleIsTheParentsAndTitleTheGrandparents)
{
    desktop d;
    std::unique_ptr<browser_operations> ops(find_browser(&d.ws, query(3, "Cam")));
    ASSERT_NE(ops, nullptr);
    // This is the inner window's rectangle; the render window's own starts at y 60 and the top
    // level's at y 0.
    EXPECT_EQ(ops->rect(), QRect(0, 30, 700, 470));
    EXPECT_TRUE(ops->is_title_match());
    // "Cam 2 - QQ" still contains the boot title "Cam", so containing it is not enough for QQ, as
    // it is for Edge beside the browser's name.
    d.ws.set_text(d.qq_top, "Cam 2 - QQ");
    EXPECT_FALSE(ops->is_title_match());
}

TEST(BrowserTitles, LongTitlesAreCutAt63BytesAndStillMatch)
{
    fake_window_system ws;
    // Multi-byte characters: the cut may fall inside one.
    std::string title;
    for (int i = 0; i < 30; ++i)
        title += "\xe6\x91\x84"; // 90 bytes
    // The full title is 90 + 11 = 101 bytes, well past the cut.
    const window_handle top = ws.add("Chrome_WidgetWin_1", title + " - Chromium", 0);
    ws.add("Chrome_RenderWidgetHostHWND", "", top);
    browser_query q = query(0, "");
    // Puts the bytes in directly, so the cut is at exactly 63: 21 of the 30 three-byte characters.
    // The match therefore has to work on a leading part of the window's title.
    memcpy(q.title, title.data(), 63);
    std::unique_ptr<browser_operations> ops(find_browser(&ws, q));
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->remembered_title().size(), 63u);
    EXPECT_TRUE(ops->is_title_match());
}

// The only Firefox window is at the very back, so the kind alone has to lead past the four
// browsers in front of it.
TEST(BrowserTitles, EmptyBootTitleTakesTheFrontWindowOfTheKind)
{
    desktop d;
    std::unique_ptr<browser_operations> ops(find_browser(&d.ws, query(2, "")));
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->hwnd(), d.firefox_top);
}

namespace {

// Two Chromium windows with the same page; which of them other clients'
// windows (or a browser's own dialog) are owned by.
struct same_title_row
{
    const char *name;
    // Whether a window of class LumiscopeClient is owned by the back window's render child.
    bool back_followed;
    // Whether a window of the class given below is owned by the front window's render child.
    bool front_followed;
    const char *front_owner_class; // of the window owned by the front one
    // False means that the back window's render child is expected.
    bool expect_front;
};

inline void PrintTo(const same_title_row &row, std::ostream *os)
{
    *os << row.name;
}

class TwoWindowsWithThePage : public ::testing::TestWithParam<same_title_row>
{
};

} // namespace

// Both browser windows match by class and title, so only the ownership of other windows can decide
// between them. The search takes the front one unless a client already follows it and the back one
// is free.
TEST_P(TwoWindowsWithThePage, TheWindowNoClientFollowsIsTaken)
{
    const same_title_row &row = GetParam();
    fake_window_system ws;
    const window_handle back = ws.add("Chrome_WidgetWin_1", "Cam - Chromium", 0, {0, 0, 900, 700});
    const window_handle back_render =
        ws.add("Chrome_RenderWidgetHostHWND", "", back, {0, 80, 900, 620});
    const window_handle front =
        ws.add("Chrome_WidgetWin_1", "Cam - Chromium", 0, {950, 0, 900, 700});
    const window_handle front_render =
        ws.add("Chrome_RenderWidgetHostHWND", "", front, {950, 80, 900, 620});
    // The owner is the render child, not the top-level window, since that is the window a client
    // is bound to. The added windows have empty titles, so they cannot match "Cam" themselves
    // although they lie in front.
    if (row.back_followed)
        ws.set_owner(ws.add("LumiscopeClient", "", 0, {10, 100, 320, 200}), back_render);
    if (row.front_followed)
        ws.set_owner(ws.add(row.front_owner_class, "", 0, {960, 100, 320, 200}), front_render);
    std::unique_ptr<browser_operations> ops(find_browser(&ws, query(0, "Cam")));
    ASSERT_TRUE(ops);
    EXPECT_EQ(ops->hwnd(), row.expect_front ? front_render : back_render);
}

// With both windows followed no free one is left, and the choice falls back to the front. In the
// last row the owned window has the browser's own class, so it does not count as a client and the
// front window is still free.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwoWindowsWithThePage,
    ::testing::Values(same_title_row{"NeitherFollowed", false, false, "", true},
                      same_title_row{"FrontFollowed", false, true, "LumiscopeClient", false},
                      same_title_row{"BackFollowed", true, false, "", true},
                      same_title_row{"BothFollowed", true, true, "LumiscopeClient", true},
                      same_title_row{"FrontOwnsABrowserDialog", false, true, "Chrome_WidgetWin_1",
                                     true}),
    [](const ::testing::TestParamInfo<same_title_row> &info) {
        return std::string(info.param.name);
    });
