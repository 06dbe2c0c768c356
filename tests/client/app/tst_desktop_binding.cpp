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
    const QRect small(desktop_session::kBaseX, desktop_session::kBaseY, desktop_session::kSmallW,
                      desktop_session::kSmallH);
    s().setBrowserGeometry(small);
    ASSERT_TRUE(s().activateBrowser());
    const QRect region = s().settledRegion();
    ASSERT_FALSE(region.isEmpty());
    const page_report p = s().page();
    ASSERT_GT(p.video.bottom(), p.viewport.height()) << "the page is not taller than its window";
    // Another application's window just below the browser's.
    const QRect browser = s().x().look(s().browserWindow()).rect;
    const unsigned long other = s().x().createSolidWindow(
        QRect(browser.x(), browser.bottom() + 40, desktop_session::kSmallW, 300), kGreen,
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
    s().setBrowserGeometry(QRect(desktop_session::kBaseX, desktop_session::kBaseY,
                                 desktop_session::kSmallW, desktop_session::kSmallH));
    ASSERT_TRUE(s().activateBrowser());
    const QRect before = s().settledRegion();
    ASSERT_FALSE(before.isEmpty());
    // A click on the page's status line gives the page the keys.
    s().tool("xdotool", {"mousemove", QString::number(before.x() + 300),
                         QString::number(before.y() - 8), "click", "1"});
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
        figure(QString("%1: stale %2 ms; %3").arg(c.name).arg(stale).arg(detail));
        EXPECT_LE(stale, 300) << c.name << ": " << detail.toStdString();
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
    s().setBrowserGeometry(QRect(340, 130, desktop_session::kBaseW, desktop_session::kBaseH));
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
