// The client over the main job's page on a desktop as a user has one: a
// window manager (openbox, reparenting; xfwm4 with its compositor) and a
// browser (Chromium, Firefox ESR) in an ordinary tabbed window. One session
// per pair runs every situation in turn; each situation starts from the
// same browser window. Where the client's window is comes from the X server
// (its map state, place and bounding shape) every 20 ms, where the page's
// video region is from the page itself and its marker on the screen.
#include "desktop_session.h"

#include <support/test_support.h>

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace desktop_test;

namespace {

constexpr unsigned int kGreen = 0x00c000;
constexpr unsigned int kBlue = 0x0000c0;

class DesktopBinding : public ::testing::TestWithParam<desktop_pair>
{
protected:
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        if (!session || QByteArray(session->pair().name) != GetParam().name) {
            session = std::make_unique<desktop_session>(GetParam());
            startFailure.clear();
            if (!session->start(&startFailure) && startFailure.isEmpty())
                startFailure = "the session did not start";
        }
        ASSERT_TRUE(startFailure.isEmpty()) << startFailure.toStdString();
    }

    void TearDown() override
    {
        if (HasFailure() && session) {
            // The client's warnings and the page's places it took tell why
            // (LUMI_DESKTOP_FULL_LOG: all it logged).
            std::cerr << "client warnings and places:\n";
            for (const QString &line : session->clientLog().split('\n'))
                if (qEnvironmentVariableIsSet("LUMI_DESKTOP_FULL_LOG") ||
                    line.contains("][Warning][") || line.contains("][Critical][") ||
                    line.contains("Page viewport") || line.contains("Page answer"))
                    std::cerr << line.toStdString() << "\n";
        }
    }

    desktop_session &s() { return *session; }

    // Starts the situation from the browser's base window; its region.
    QRect base()
    {
        QString why;
        EXPECT_TRUE(s().baseState(&why)) << why.toStdString();
        return s().settledRegion();
    }

    // One line per measured figure, for the notes.
    void figure(const QString &what)
    {
        std::cout << "[figure] " << GetParam().name << " "
                  << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
                  << what.toStdString() << std::endl;
    }

    // After a change of the browser window: how long the client stayed
    // anywhere but over the region once the browser's window had its last
    // new geometry and the page its last new place (Firefox slides its bars
    // away in full screen, the page moving with them), or how long after
    // the window's change it was still seen where the page had been before.
    long long staleAfterChange(const std::vector<sample> &seen, const QRect &before,
                               const QRect &after, QString *detail, long long pageMoved = -1)
    {
        long long change = -1;
        for (size_t i = 1; i < seen.size(); ++i)
            if (seen[i].browser != seen[i - 1].browser)
                change = seen[i].t;
        if (change < 0 && !seen.empty())
            change = seen.front().t;
        long long lastAtOldPlace = -1;
        if (!same_place(before, after))
            for (const sample &a : seen)
                if (a.t >= change && a.viewable && same_place(a.visible, before))
                    lastAtOldPlace = a.t;
        const long long windowChange = change;
        change = std::max(change, pageMoved);
        // The first sample from which the client stays over the region.
        long long right = -1;
        for (size_t i = seen.size(); i-- > 0;) {
            if (!seen[i].viewable || !same_place(seen[i].visible, after))
                break;
            right = seen[i].t;
        }
        std::vector<sample> tail;
        for (const sample &a : seen)
            if (a.t >= change)
                tail.push_back(a);
        *detail = QString("from %1: %2")
                      .arg(before == after ? "same region" : "new region")
                      .arg(summarize(tail, after).text(after));
        if (change > windowChange)
            *detail +=
                QString("; the page moved until %1 ms after the window").arg(change - windowChange);
        if (lastAtOldPlace >= 0)
            *detail += QString("; at the old place until %1 ms after the window's change")
                           .arg(lastAtOldPlace - windowChange);
        if (right < 0)
            return 1000000;
        return std::max({0LL, right - change, lastAtOldPlace - windowChange});
    }

    // From `from` on (the last input of a change): when the client came to
    // the region for good, and how far from it it was seen afterwards.
    struct follow_figures
    {
        long long placed_ms = -1; // -1: never for good
        int worst_after_px = 0;
        QString text() const
        {
            return QString("on the region after %1 ms, then at most %2 px off")
                .arg(placed_ms)
                .arg(worst_after_px);
        }
    };
    static follow_figures followFigures(const std::vector<sample> &seen, const QRect &region,
                                        long long from)
    {
        follow_figures f;
        long long right = -1;
        for (size_t i = seen.size(); i-- > 0;) {
            if (!seen[i].viewable || !same_place(seen[i].visible, region))
                break;
            right = seen[i].t;
        }
        if (right >= 0)
            f.placed_ms = std::max(0LL, right - from);
        for (const sample &a : seen)
            if (right >= 0 && a.t >= right && a.viewable)
                f.worst_after_px = std::max(f.worst_after_px, deviation(a.visible, region));
        return f;
    }

    // Samples from now until the region has settled and the client is on
    // it (or given up on); the region then.
    QRect sampleUntilPlaced(const page_view &v, std::vector<sample> *seen, QString *why)
    {
        *seen = s().sampleFor(v, 1500);
        const QRect region = s().settledRegion(v, 600, 8000, why);
        std::vector<sample> rest;
        if (!region.isEmpty())
            s().waitPlaced(v, region, 2000, &rest);
        // A second more on the region: it stays there.
        const std::vector<sample> after = s().sampleFor(v, 1000);
        seen->insert(seen->end(), rest.begin(), rest.end());
        seen->insert(seen->end(), after.begin(), after.end());
        return region;
    }

    static std::unique_ptr<desktop_session> session;
    static QString startFailure;
};

std::unique_ptr<desktop_session> DesktopBinding::session;
QString DesktopBinding::startFailure;

} // namespace

// From the first moment the client's window shows, it is over the page's
// video region; never at the browser window's corner first.
TEST_P(DesktopBinding, ShowsOnlyOverTheVideoRegionFromItsFirstShow)
{
    const QRect region = s().settledRegion();
    ASSERT_FALSE(region.isEmpty());
    const placement_summary sum = summarize(s().startSamples(), region);
    figure("first show: " + sum.text(region));
    EXPECT_GE(sum.first_shown, 0) << "never shown";
    EXPECT_LE(sum.wrong_ms, 300) << sum.text(region).toStdString();
}

// A page taller than the window: the client shows the part of the region in
// the viewport and nothing below the browser, where another window lies.
TEST_P(DesktopBinding, ShowsNothingOutsideTheViewportOfAPageTallerThanTheWindow)
{
    base();
    s().setBrowserGeometry(s().smallRect());
    ASSERT_TRUE(s().activateBrowser());
    const QRect region = s().settledRegion();
    ASSERT_FALSE(region.isEmpty());
    const page_report p = s().page();
    ASSERT_GT(p.video.bottom(), p.viewport.height()) << "the page is not taller than its window";
    // Another application's window just below the browser's.
    const QRect browser = s().x().look(s().browserWindow()).rect;
    const unsigned long other = s().x().createSolidWindow(
        QRect(browser.x(), browser.bottom() + 40, s().smallRect().width(), 300), kGreen,
        "below the browser");
    QThread::msleep(500);
    ASSERT_TRUE(s().activateBrowser());
    std::vector<sample> seen;
    const long long placed = s().waitPlaced(region, 3000, &seen);
    const QRect under = s().x().look(other).rect;
    const double green = colourShare(s().x().grab(under), kGreen);
    const sample last = seen.empty() ? sample() : seen.back();
    figure(QString("viewport bottom %1, client shown to %2 (%3 px beyond), window below still "
                   "%4% its own")
               .arg(region.bottom())
               .arg(last.visible.bottom())
               .arg(last.visible.bottom() - region.bottom())
               .arg(green * 100, 0, 'f', 1));
    EXPECT_GE(placed, 0) << summarize(seen, region).text(region).toStdString();
    EXPECT_GE(green, 0.99) << "the video covers the window below the browser";
    s().x().destroyWindow(other);
}

// Page_Down into a page taller than the window: the client follows the
// region, and shows only its part in the viewport.
TEST_P(DesktopBinding, FollowsThePageScroll)
{
    base();
    s().setBrowserGeometry(s().smallRect());
    ASSERT_TRUE(s().activateBrowser());
    const QRect before = s().settledRegion();
    ASSERT_FALSE(before.isEmpty());
    // A click on the page's status line gives the page the keys.
    s().tool("xdotool", {"mousemove", QString::number(before.x() + 300 * s().scale()),
                         QString::number(before.y() - 8 * s().scale()), "click", "1"});
    s().key("Next");
    ASSERT_TRUE(test_support::wait_until([&] { return s().page().scroll_y > 0; }, 5000))
        << "the page did not scroll";
    const QRect region = s().settledRegion();
    std::vector<sample> seen;
    const long long placed = s().waitPlaced(region, 2000, &seen);
    figure(QString("scrollY %1: followed after %2 ms; %3")
               .arg(s().page().scroll_y)
               .arg(placed)
               .arg(summarize(seen, region).text(region)));
    EXPECT_GE(placed, 0) << summarize(seen, region).text(region).toStdString();
    s().key("Home");
}

// Maximise, back, full screen, back: no stale place for more than 300 ms
// once the browser's window has its new size.
TEST_P(DesktopBinding, LeavesNoStalePlaceAfterMaximiseAndFullScreen)
{
    QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    const QString id = QString::number(s().browserWindow());
    struct change
    {
        const char *name;
        std::function<void()> run;
    };
    const change changes[] = {
        {"maximise",
         [&] {
             s().tool("wmctrl", {"-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"});
         }},
        {"unmaximise",
         [&] {
             s().tool("wmctrl", {"-i", "-r", id, "-b", "remove,maximized_vert,maximized_horz"});
         }},
        {"full screen", [&] { EXPECT_TRUE(s().setFullScreen(true)); }},
        {"leave full screen", [&] { EXPECT_TRUE(s().setFullScreen(false)); }},
        // A browser may lay out its first full screen otherwise than later
        // ones.
        {"full screen again", [&] { EXPECT_TRUE(s().setFullScreen(true)); }},
        {"leave full screen again", [&] { EXPECT_TRUE(s().setFullScreen(false)); }},
    };
    for (const change &c : changes) {
        c.run();
        const std::vector<sample> seen = s().sampleFor(2500);
        QString why;
        const QRect after = s().settledRegion(600, 8000, &why);
        ASSERT_FALSE(after.isEmpty()) << c.name << ": " << why.toStdString();
        std::vector<sample> rest;
        // The client may still be on its way when the region settled.
        s().waitPlaced(after, 2000, &rest);
        std::vector<sample> all = seen;
        all.insert(all.end(), rest.begin(), rest.end());
        QString detail;
        const long long stale = staleAfterChange(all, region, after, &detail, s().page().moved_ms);
        const follow_figures f = followFigures(all, after, all.front().t);
        figure(QString("%1: stale %2 ms, then at most %3 px off; %4")
                   .arg(c.name)
                   .arg(stale)
                   .arg(f.worst_after_px)
                   .arg(detail));
        EXPECT_LE(stale, 300) << c.name << ": " << detail.toStdString();
        EXPECT_LE(f.worst_after_px, 2) << c.name << ": " << detail.toStdString();
        region = after;
    }
}

// Another tab hides the client; back on the page's tab it shows again,
// never anywhere but over the region.
TEST_P(DesktopBinding, NeverShowsAtAWrongPlaceOnTabSwitchAndBack)
{
    const QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    s().key("ctrl+t");
    ASSERT_TRUE(test_support::wait_until([&] { return !s().pageTabShown(); }, 5000))
        << "no other tab";
    const std::vector<sample> away =
        s().sampleFor(3000, [](const sample &a) { return !a.viewable; });
    ASSERT_FALSE(away.empty());
    EXPECT_FALSE(away.back().viewable) << "the client stays over another tab";
    const std::vector<sample> other = s().sampleFor(1000);
    const bool shownOverOther =
        std::any_of(other.begin(), other.end(), [](const sample &a) { return a.viewable; });
    EXPECT_FALSE(shownOverOther) << "the client showed over another tab";
    s().key(s().firstTabKey());
    std::vector<sample> back = s().sampleFor(2500);
    EXPECT_TRUE(s().pageTabShown()) << "the page's tab did not come back";
    const placement_summary sum = summarize(back, region);
    const long long shownAfter = sum.first_shown < 0 ? -1 : sum.first_shown - back.front().t;
    figure(QString("hidden after %1 ms; back: shown after %2 ms, %3")
               .arg(away.back().t - away.front().t)
               .arg(shownAfter)
               .arg(sum.text(region)));
    EXPECT_EQ(sum.wrong_ms, 0) << sum.text(region).toStdString();
    EXPECT_TRUE(back.back().viewable && same_place(back.back().visible, region))
        << "not back over the region: " << sum.text(region).toStdString();
}

// A window move: the client follows.
TEST_P(DesktopBinding, FollowsAWindowMove)
{
    const QRect before = base();
    ASSERT_FALSE(before.isEmpty());
    // Still wholly on the screen.
    s().setBrowserGeometry(
        s().scaled(QRect(340, 130, desktop_session::kBaseW, desktop_session::kBaseH)));
    const std::vector<sample> seen = s().sampleFor(2000);
    const QRect after = s().settledRegion();
    ASSERT_FALSE(after.isEmpty());
    ASSERT_NE(after, before) << "the browser did not move";
    std::vector<sample> rest;
    s().waitPlaced(after, 2000, &rest);
    std::vector<sample> all = seen;
    all.insert(all.end(), rest.begin(), rest.end());
    QString detail;
    const long long stale = staleAfterChange(all, before, after, &detail);
    figure(QString("followed %1 ms after the move; %2").arg(stale).arg(detail));
    EXPECT_LE(stale, 300) << detail.toStdString();
}

// Another workspace: the client goes with the browser, and comes back with
// it.
TEST_P(DesktopBinding, HidesOnAnotherWorkspace)
{
    const QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    s().tool("wmctrl", {"-s", "1"});
    const std::vector<sample> away =
        s().sampleFor(3000, [](const sample &a) { return !a.viewable; });
    ASSERT_FALSE(away.empty());
    EXPECT_FALSE(away.back().viewable) << "the client stays on the other workspace";
    const std::vector<sample> there = s().sampleFor(800);
    EXPECT_TRUE(std::none_of(there.begin(), there.end(), [](const sample &a) {
        return a.viewable;
    })) << "the client showed on the other workspace";
    s().tool("wmctrl", {"-s", "0"});
    std::vector<sample> back;
    const long long placed = s().waitPlaced(region, 3000, &back);
    figure(QString("hidden after %1 ms; back over the region after %2 ms")
               .arg(away.back().t - away.front().t)
               .arg(placed));
    EXPECT_GE(placed, 0) << summarize(back, region).text(region).toStdString();
}

// Another application's window raised over the browser covers the video.
TEST_P(DesktopBinding, StaysUnderAnotherWindowRaisedAbove)
{
    const QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    const unsigned long other = s().x().createSolidWindow(
        QRect(region.center().x(), region.center().y(), 600, 400), kBlue, "above the browser");
    QThread::msleep(500);
    s().tool("wmctrl", {"-i", "-a", QString::number(other)});
    ASSERT_TRUE(test_support::wait_until([&] { return s().x().activeWindow() == other; }, 3000));
    double least = 1;
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(150);
        const QRect overlap = s().x().look(other).rect & region;
        least = std::min(least, colourShare(s().x().grab(overlap), kBlue));
    }
    figure(QString("the window above shows %1% of itself over the region at least")
               .arg(least * 100, 0, 'f', 1));
    EXPECT_GE(least, 0.99) << "the video shows over the window above the browser";
    s().x().destroyWindow(other);
}

// Minimise and restore, three times: the client comes back over the region
// each time, and the browser keeps the keyboard.
TEST_P(DesktopBinding, ComesBackAfterEachOfThreeMinimiseRestoreCycles)
{
    const QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    const QString id = QString::number(s().browserWindow());
    for (int cycle = 1; cycle <= 3; ++cycle) {
        s().tool("xdotool", {"windowminimize", id});
        const std::vector<sample> away =
            s().sampleFor(3000, [](const sample &a) { return !a.viewable; });
        EXPECT_FALSE(away.back().viewable) << "cycle " << cycle << ": not hidden on minimise";
        QThread::msleep(300);
        s().tool("wmctrl", {"-i", "-a", id});
        std::vector<sample> back;
        const long long placed = s().waitPlaced(region, 3000, &back);
        QThread::msleep(500);
        const window_look client = s().x().look(s().clientWindow());
        const unsigned long active = s().x().activeWindow();
        figure(QString("cycle %1: hidden after %2 ms, back after %3 ms, client %4focused, active "
                       "window %5")
                   .arg(cycle)
                   .arg(away.back().t - away.front().t)
                   .arg(placed)
                   .arg(client.focused ? "" : "not ")
                   .arg(active == s().clientWindow() ? "the client" : "not the client"));
        EXPECT_GE(placed, 0) << "cycle " << cycle << ": "
                             << summarize(back, region).text(region).toStdString();
        EXPECT_FALSE(client.focused) << "cycle " << cycle;
        EXPECT_NE(active, s().clientWindow()) << "cycle " << cycle;
    }
}

// A click on the video after a minimise and restore goes to the video: the
// browser stays on the screen with the video over it (a manager that
// iconifies the owners of a window it maps iconic would minimise them).
TEST_P(DesktopBinding, AClickOnTheVideoAfterARestoreLeavesTheBrowserShown)
{
    const QRect region = base();
    ASSERT_FALSE(region.isEmpty());
    const QString id = QString::number(s().browserWindow());
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // The click shows the tile's tool bar, which the minimise then takes.
        s().tool("xdotool", {"mousemove", QString::number(region.center().x()),
                             QString::number(region.center().y()), "click", "1"});
        s().tool("xdotool", {"windowminimize", id});
        s().sampleFor(3000, [](const sample &a) { return !a.viewable; });
        s().tool("wmctrl", {"-i", "-a", id});
        ASSERT_GE(s().waitPlaced(region, 3000), 0) << "not back over the region";
        s().tool("xdotool", {"mousemove", QString::number(region.center().x() + 40),
                             QString::number(region.center().y()), "click", "1"});
        const std::vector<sample> clicked = s().sampleFor(1500, [&](const sample &) {
            const window_look b = s().x().look(s().browserWindow());
            return b.iconic || b.hidden || !b.viewable;
        });
        const window_look b = s().x().look(s().browserWindow());
        const bool minimised = b.iconic || b.hidden || !b.viewable;
        figure(QString("cycle %1: after a click on the video the browser is %2")
                   .arg(cycle)
                   .arg(minimised ? "minimised" : "shown"));
        EXPECT_FALSE(minimised) << "the click minimised the browser (iconic " << b.iconic
                                << ", hidden " << b.hidden << ")";
        EXPECT_TRUE(clicked.back().viewable) << "the video went";
        if (HasFailure())
            break;
    }
    const QSize screen = s().x().screenSize();
    s().tool("xdotool", {"mousemove", QString::number(screen.width() - 10),
                         QString::number(screen.height() - 10)});
}

// The page zoomed (Ctrl+plus, Ctrl+minus, Ctrl+0) while the live view runs,
// or before it starts (a page reloaded at that zoom): the client covers the
// region the page shows at its zoom.
TEST_P(DesktopBinding, CoversTheRegionAtEveryPageZoom)
{
    base();
    struct row
    {
        const char *name;
        double zoom;
        bool before; // reloaded at that zoom: the client starts anew
    };
    const row rows[] = {
        {"150 % during", 1.5, false}, {"150 % before", 1.5, true}, {"67 % during", 0.67, false},
        {"67 % before", 0.67, true},  {"100 % during", 1, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<sample> seen;
        long long from = monotonic_ms();
        if (r.before) {
            QString why;
            ASSERT_TRUE(s().reload(&seen, &why)) << why.toStdString();
            from = seen.empty() ? from : seen.front().t;
        } else {
            ASSERT_TRUE(s().setZoom(r.zoom)) << "the zoom stays at " << s().zoom();
            from = monotonic_ms();
        }
        QString why;
        std::vector<sample> rest;
        const QRect region = sampleUntilPlaced(s().main(), &rest, &why);
        ASSERT_FALSE(region.isEmpty()) << why.toStdString();
        seen.insert(seen.end(), rest.begin(), rest.end());
        const follow_figures f = followFigures(seen, region, from);
        const placement_summary sum = summarize(seen, region);
        figure(QString("%1 (devicePixelRatio %2): %3; %4")
                   .arg(r.name)
                   .arg(s().page().dpr)
                   .arg(f.text(), sum.text(region)));
        EXPECT_GE(f.placed_ms, 0) << sum.text(region).toStdString();
        if (r.before)
            EXPECT_LE(sum.wrong_ms, 300) << sum.text(region).toStdString();
        else
            EXPECT_LE(f.placed_ms, 300) << sum.text(region).toStdString();
        EXPECT_LE(f.worst_after_px, 2) << sum.text(region).toStdString();
    }
}

// A window narrower and lower than the page: the browser shows scroll bars
// at the viewport's right and bottom edges, and the client leaves them
// free.
TEST_P(DesktopBinding, LeavesTheScrollBarsFree)
{
    base();
    s().setBrowserGeometry(s().scaled(
        QRect(desktop_session::kBaseX, desktop_session::kBaseY, 820, desktop_session::kSmallH)));
    ASSERT_TRUE(s().activateBrowser());
    QString why;
    std::vector<sample> seen;
    const long long from = monotonic_ms();
    const QRect region = sampleUntilPlaced(s().main(), &seen, &why);
    ASSERT_FALSE(region.isEmpty()) << why.toStdString();
    const page_report p = s().page();
    ASSERT_GT(p.css.right(), p.viewport.width()) << "the page is not wider than its viewport";
    ASSERT_GT(p.css.bottom(), p.viewport.height()) << "the page is not taller than its viewport";
    const follow_figures f = followFigures(seen, region, from);
    const sample last = seen.back();
    figure(QString("viewport %1x%2 css, client to %3,%4 (%5,%6 px beyond); %7")
               .arg(p.viewport.width())
               .arg(p.viewport.height())
               .arg(last.visible.right())
               .arg(last.visible.bottom())
               .arg(last.visible.right() - region.right())
               .arg(last.visible.bottom() - region.bottom())
               .arg(f.text()));
    EXPECT_GE(f.placed_ms, 0) << summarize(seen, region).text(region).toStdString();
    EXPECT_LE(f.worst_after_px, 2) << summarize(seen, region).text(region).toStdString();
}

// The page in a second browser window starts a client of its own: each
// client is over the page that started it, side by side, overlapping, and
// with either window raised.
TEST_P(DesktopBinding, KeepsEachClientOverThePageThatStartedIt)
{
    base();
    page_view other;
    QString why;
    // Overlapping, each window's viewport corner (where the test reads its
    // place from the screen) stays outside the other window.
    const QRect first = s().scaled(QRect(100, 300, 1000, 700));
    const QRect second = s().scaled(QRect(700, 40, 1000, 700));
    ASSERT_TRUE(s().openAnotherWindow(second, &other, &why)) << why.toStdString();
    struct row
    {
        const char *name;
        QRect first, second;
        bool firstRaised;
    };
    const row rows[] = {
        {"side by side", s().scaled(QRect(0, 40, 960, 900)), s().scaled(QRect(960, 40, 960, 900)),
         false},
        {"overlapping, the second above", first, second, false},
        {"overlapping, the first raised", first, second, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        s().setGeometry(s().browserWindow(), r.first);
        s().setGeometry(other.browser, r.second);
        ASSERT_TRUE(s().activate(r.firstRaised ? other.browser : s().browserWindow()));
        ASSERT_TRUE(s().activate(r.firstRaised ? s().browserWindow() : other.browser));
        const long long from = monotonic_ms();
        const std::vector<page_view> views{s().main(), other};
        std::vector<std::vector<sample>> seen = s().sampleViews(views, 1500);
        std::vector<QRect> regions;
        for (size_t i = 0; i < views.size(); ++i) {
            regions.push_back(s().settledRegion(views[i], 600, 8000, &why));
            ASSERT_FALSE(regions.back().isEmpty()) << why.toStdString();
            std::vector<sample> rest;
            s().waitPlaced(views[i], regions.back(), 2000, &rest);
            seen[i].insert(seen[i].end(), rest.begin(), rest.end());
        }
        const std::vector<std::vector<sample>> after = s().sampleViews(views, 1000);
        for (size_t i = 0; i < views.size(); ++i) {
            const char *which = i == 0 ? "first" : "second";
            seen[i].insert(seen[i].end(), after[i].begin(), after[i].end());
            const follow_figures f = followFigures(seen[i], regions[i], from);
            figure(QString("%1, %2 window: %3").arg(r.name, which, f.text()));
            EXPECT_GE(f.placed_ms, 0)
                << which << ": " << summarize(seen[i], regions[i]).text(regions[i]).toStdString();
            EXPECT_LE(f.worst_after_px, 2) << which;
        }
        // Each client right above its own window; the raised window above
        // the other window's client.
        const unsigned long raised = r.firstRaised ? s().browserWindow() : other.browser;
        const unsigned long lowerClient = r.firstRaised ? other.client : s().clientWindow();
        EXPECT_GT(s().x().stackIndex(s().clientWindow()), s().x().stackIndex(s().browserWindow()));
        EXPECT_GT(s().x().stackIndex(other.client), s().x().stackIndex(other.browser));
        if (!(s().x().look(raised).rect & s().x().look(lowerClient).visible).isEmpty()) {
            EXPECT_LT(s().x().stackIndex(lowerClient), s().x().stackIndex(raised))
                << "the lower window's client shows over the raised window";
        }
    }
    EXPECT_TRUE(s().closeWindow(other)) << "the second window or its client lives on";
}

// The browser's process ends: so does the client.
TEST_P(DesktopBinding, EndsWhenTheBrowserCloses)
{
    ASSERT_TRUE(s().browserRunning());
    const long long begin = monotonic_ms();
    s().killBrowser();
    const bool ended = test_support::wait_until(
        [&] {
            return s().clientLog().contains("Browser closed, exit!") && s().clientProcesses() == 0;
        },
        10000);
    figure(QString("ended after %1 ms").arg(monotonic_ms() - begin));
    EXPECT_TRUE(ended) << "the client lives on";
}

INSTANTIATE_TEST_SUITE_P(OpenboxChromium, DesktopBinding,
                         ::testing::Values(desktop_pair{"OpenboxChromium", "openbox", "chromium"}));
INSTANTIATE_TEST_SUITE_P(OpenboxFirefox, DesktopBinding,
                         ::testing::Values(desktop_pair{"OpenboxFirefox", "openbox", "firefox"}));
INSTANTIATE_TEST_SUITE_P(Xfwm4Chromium, DesktopBinding,
                         ::testing::Values(desktop_pair{"Xfwm4Chromium", "xfwm4", "chromium"}));
INSTANTIATE_TEST_SUITE_P(Xfwm4Firefox, DesktopBinding,
                         ::testing::Values(desktop_pair{"Xfwm4Firefox", "xfwm4", "firefox"}));
INSTANTIATE_TEST_SUITE_P(Scale2OpenboxChromium, DesktopBinding,
                         ::testing::Values(desktop_pair{"Scale2OpenboxChromium", "openbox",
                                                        "chromium", 2}));
INSTANTIATE_TEST_SUITE_P(Scale2OpenboxFirefox, DesktopBinding,
                         ::testing::Values(desktop_pair{"Scale2OpenboxFirefox", "openbox",
                                                        "firefox", 2}));
