// How the client process follows its browser window and how it ends, seen
// on a real X server of the test's own.
#include "shell_support.h"

#include <platform/window/x11_window_system.h>

#include <support/test_support.h>

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <ostream>

using namespace shell_test;

namespace {

// Writes the object as JSON without indentation or line breaks, so a request given as a nested
// initializer list goes out as a single line.
QByteArray text_of(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The fake browser's render child lies 40 pixels below its top-level's
// corner (the browser's toolbar strip).
constexpr int kBrowserX = 100, kBrowserY = 80, kToolbar = 40;

// Bounds of the waits for Chromium and the client: a loaded two-core machine
// needs tens of seconds for what takes one or two on a quiet one. Each wait
// ends as soon as its event is there.
constexpr int kSlowStartMs = 120000, kSlowStepMs = 30000;

// Gives each test its own X server, a fake Chromium window and a logged-in client bound to it. A
// test changes the browser through browser->command() or sends the client a request, then reads
// the result from the X server with wait_state(), so what is checked is the window itself and not
// the client's word for it.
class ClientBinding : public ::testing::Test
{
protected:
    // The order matters: the browser window must exist before the client starts, because the
    // client looks for it at its start, and the login needs a client that has already reported. A
    // failed ASSERT here ends the set-up, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(x.ok());
        browser = std::make_unique<fake_browser>(x.display(), "Chrome_WidgetWin_1", "Camera page",
                                                 "Chrome_RenderWidgetHostHWND");
        ASSERT_TRUE(browser->ok());
        // The title in the boot argument must fit the one given to the fake browser above, or the
        // client ends instead of binding, as the NoMatchingTitle row below shows.
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Camera page"})"}));
        ASSERT_FALSE(client.wait_report(kSlowStartMs).isEmpty()) << client.log().constData();
        // The condition also stores what it finds: window keeps the id once it is not 0. The
        // client's window is there before the login, though still hidden.
        ASSERT_TRUE(pump_until([&] { return (window = find_client_window(x.display())) != 0; },
                               kSlowStepMs));
        // toInt(-9) turns a missing or non-numeric Result into -9, so an empty or malformed reply
        // cannot pass for the 0 of success.
        ASSERT_EQ(
            parse_object(client.local_request(text_of(login_request()))).value("Result").toInt(-9),
            0);
    }

    // Checks just that a reply came, not its Result, so a refused command passes here too. Tests
    // that care must look at the window afterwards. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    void command(const QJsonObject &request)
    {
        ASSERT_FALSE(client.local_request(text_of(request)).isEmpty());
    }

    // Reads the window's state anew at each try and hands cond one snapshot, so conditions joined
    // in one lambda must hold together. It uses the id held in window at that moment, which lets
    // it work on the new window after a second login.
    bool wait_state(const std::function<bool(const x_window_state &)> &cond, int timeout_ms = 5000)
    {
        return pump_until([&] { return cond(window_state(x.display(), window)); }, timeout_ms);
    }

    // Members are destroyed in reverse order, so the client goes first, then the browser, and the
    // X server both depend on goes last.
    xvfb x;
    std::unique_ptr<fake_browser> browser;
    client_process client;
    // The client's top-level window, 0 until found. SetUp() fills it, and the logout test replaces
    // it with the id of the second window.
    unsigned long window = 0;
};

} // namespace

// Ownership is checked both before and after showing: the transient-for hint must already be set
// on the hidden window and must survive its mapping.
TEST_F(ClientBinding, WindowIsOwnedByTheBrowserAndHiddenUntilAskedToShow)
{
    const x_window_state s = window_state(x.display(), window);
    EXPECT_EQ(s.transient_for, browser->top());
    EXPECT_FALSE(s.viewable);
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return s.viewable; }));
    EXPECT_EQ(window_state(x.display(), window).transient_for, browser->top());
}

TEST_F(ClientBinding, GeometryPlacesTheWindowAtTheRenderCornerPlusTheOffsetAndFollows)
{
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    command(
        {{"Command", 302}, {"Data", QJsonObject{{"X", 10}, {"Y", 20}, {"W", 640}, {"H", 360}}}});
    // Expected at x = 100 + 10 = 110 and y = 80 + 40 + 20 = 140: the offset counts from the render
    // child, so the toolbar's height is added to y only.
    EXPECT_TRUE(wait_state([](const x_window_state &s) {
        return s.viewable && s.x == kBrowserX + 10 && s.y == kBrowserY + kToolbar + 20 &&
               s.width == 640 && s.height == 360;
    })) << window_state(x.display(), window).x
        << "," << window_state(x.display(), window).y;

    // No second Command 302 follows the move, so the client has to keep the offset and apply it to
    // the new corner: 300 + 10 = 310 and 200 + 40 + 20 = 260.
    ASSERT_TRUE(browser->command("move 300 200"));
    EXPECT_TRUE(wait_state([](const x_window_state &s) {
        return s.x == 300 + 10 && s.y == 200 + kToolbar + 20 && s.width == 640;
    })) << window_state(x.display(), window).x
        << "," << window_state(x.display(), window).y;
}

// Visible is asked for once. The request must outlast the time the browser is unmapped, since
// nothing sends it again before the window is expected back.
TEST_F(ClientBinding, UnmappedBrowserHidesTheWindowAndItsReturnShowsIt)
{
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    ASSERT_TRUE(wait_state([](const x_window_state &s) { return s.viewable; }));
    ASSERT_TRUE(browser->command("unmap"));
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return !s.viewable; }));
    ASSERT_TRUE(browser->command("map"));
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return s.viewable; }));
}

TEST_F(ClientBinding, WithoutAPageViewportTheRenderCornerIsUsedAndSaidOnce)
{
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    command({{"Command", 302}, {"Data", QJsonObject{{"X", 4}, {"Y", 6}, {"W", 64}, {"H", 36}}}});
    EXPECT_TRUE(wait_state([](const x_window_state &s) {
        return s.viewable && s.x == kBrowserX + 4 && s.y == kBrowserY + kToolbar + 6;
    }));
    ASSERT_TRUE(browser->command("move 150 120"));
    EXPECT_TRUE(wait_state(
        [](const x_window_state &s) { return s.x == 150 + 4 && s.y == 120 + kToolbar + 6; }));
    // Counted after the move, when the window has been placed at two different spots, (104, 126)
    // and then (154, 166). A message written at each placement would show up here more than once.
    EXPECT_EQ(client.log().count("Page viewport not found"), 1) << client.log().constData();
}

// The browser window stays mapped throughout; only its title changes, as when the user switches
// tabs. As with unmapping, the window must come back without another Command 301.
TEST_F(ClientBinding, TitleChangeHidesTheWindowAndItsReturnShowsIt)
{
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    ASSERT_TRUE(wait_state([](const x_window_state &s) { return s.viewable; }));
    ASSERT_TRUE(browser->command("title Other tab"));
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return !s.viewable; }));
    ASSERT_TRUE(browser->command("title Camera page"));
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return s.viewable; }));
}

// The render child still exists here but no longer has the class the client bound to. The first
// log line tells this case from a window that is gone; the second shows that both end the same
// way.
TEST_F(ClientBinding, RenderClassChangeEndsTheClientLikeAClosedBrowser)
{
    ASSERT_TRUE(browser->command("child-class Other"));
    // The exit code and the closing log lines mean something only once the process has ended, so
    // this wait comes first and stops the test if it fails.
    ASSERT_TRUE(client.wait_finished(10000));
    EXPECT_EQ(client.exit_code(), 0);
    EXPECT_TRUE(client.log_contains("Window is valid, but class name changed."));
    EXPECT_TRUE(client.log_contains("Browser closed, exit!"));
}

TEST_F(ClientBinding, VanishedBrowserEndsTheClientWithCodeZero)
{
    ASSERT_TRUE(browser->command("vanish"));
    ASSERT_TRUE(client.wait_finished(10000));
    EXPECT_FALSE(client.crashed());
    EXPECT_EQ(client.exit_code(), 0);
    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains("Browser closed, exit!"));
    // The client's normal way out also logs this assertion text. It is compared byte for byte, so
    // the CR LF and the spelling must stay in step with what the client writes.
    EXPECT_TRUE(log.contains("ASSERT!\r\n >Condition: !\"Exit QApplicaion.\""));
}

TEST_F(ClientBinding, LogoutClosesTheWindowANewLoginBindsANewOneThatIsPlacedAgain)
{
    command({{"Command", 4}});
    // The window must be destroyed, not merely unmapped; a hidden window would still exist and
    // fail here.
    EXPECT_TRUE(wait_state([](const x_window_state &s) { return !s.exists; }));
    // Logged out, the placing commands do nothing.
    EXPECT_EQ(parse_object(client.local_request(text_of(
                               {{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}})))
                  .value("Result")
                  .toInt(-9),
              -1);
    // Besides answering -1, the refused command must not have created a window.
    EXPECT_EQ(find_client_window(x.display()), 0ul);

    ASSERT_EQ(
        parse_object(client.local_request(text_of(login_request()))).value("Result").toInt(-9), 0);
    // Overwrites the id of the closed window, so the wait_state() calls below watch the new one.
    ASSERT_TRUE(pump_until([&] { return (window = find_client_window(x.display())) != 0; }, 5000));
    EXPECT_EQ(window_state(x.display(), window).transient_for, browser->top());
    // The Command 301 refused while logged out must leave no trace: the new window starts hidden,
    // like the first.
    EXPECT_FALSE(window_state(x.display(), window).viewable);
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    command(
        {{"Command", 302}, {"Data", QJsonObject{{"X", 10}, {"Y", 20}, {"W", 320}, {"H", 240}}}});
    EXPECT_TRUE(wait_state([](const x_window_state &s) {
        return s.viewable && s.x == kBrowserX + 10 && s.y == kBrowserY + kToolbar + 20 &&
               s.width == 320 && s.height == 240;
    })) << window_state(x.display(), window).x
        << "," << window_state(x.display(), window).y;
}

// One way for the client to end: the arguments it is started with, the exit code expected and a
// text that must be in its log.
struct ending_row
{
    const char *name;
    QStringList args;
    int exit_code;
    const char *logged;
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
inline void PrintTo(const ending_row &row, std::ostream *os)
{
    *os << row.name;
}

class ClientEnding : public ::testing::TestWithParam<ending_row>
{
};

// A matching Chromium window is up in every row, so it is the arguments alone that decide how the
// client ends.
TEST_P(ClientEnding, EndsWithItsCodeAndNothingOnStandardOutput)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Camera page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client;
    ASSERT_TRUE(client.start(x.display(), GetParam().args));
    ASSERT_TRUE(client.wait_finished(15000));
    // Checked apart from the exit code, because QProcess gives no valid exit code for a process
    // that crashed.
    EXPECT_FALSE(client.crashed());
    EXPECT_EQ(client.exit_code(), GetParam().exit_code);
    EXPECT_TRUE(client.standard_output().isEmpty()) << client.standard_output().constData();
    EXPECT_TRUE(client.log_contains(GetParam().logged)) << client.log().constData();
}

// Only the missing argument gives a code other than 0; there argc is 1, the program's own name.
// The other rows fail at successive points: unparsable JSON, a browser kind without an
// implementation, a title no window has, and kind 2 set against a Chromium window. The last lambda
// turns the row names into test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClientEnding,
    ::testing::Values(ending_row{"NoArgument", {}, 255, "argc 1, invalid!"},
                      ending_row{
                          "BadBootArgument", {"{Browser:0"}, 0, "Invalid boot arg{Browser:0"},
                      ending_row{"BrowserFive",
                                 {R"({"Browser":5,"Title":"Camera page"})"},
                                 0,
                                 "Create browser ops failed."},
                      ending_row{"NoMatchingTitle",
                                 {R"({"Browser":0,"Title":"Other page"})"},
                                 0,
                                 "RequestHandler start failed."},
                      ending_row{"FirefoxKindOnChromium",
                                 {R"({"Browser":2,"Title":"Camera page"})"},
                                 0,
                                 "ASSERT!\r\n >Condition: !\"Nerver call.\""}),
    [](const ::testing::TestParamInfo<ending_row> &info) { return std::string(info.param.name); });

// After its report the client gets no login and no other request, so the inactivity check must end
// it. The 45 second bound leaves 15 seconds beyond the 30 for a slow machine.
TEST(ClientExpiry, NoRequestFor30SecondsEndsTheClient)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Quiet page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client;
    ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Quiet page"})"}));
    ASSERT_FALSE(client.wait_report().isEmpty());
    ASSERT_TRUE(client.wait_finished(45000));
    EXPECT_EQ(client.exit_code(), 0);
    EXPECT_TRUE(client.log_contains("User 'Check user action' expire, exit program."))
        << client.log().constData();
}

TEST(ClientBrowser, BindsToChromiumShowingALocalPage)
{
    if (!QFile::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "no chromium";
    xvfb x;
    ASSERT_TRUE(x.ok());
    // Declared before the process so that it is destroyed after it: the page and the browser
    // profile stay on disk as long as Chromium may use them.
    QTemporaryDir dir;
    const QString page = dir.path() + "/page.html";
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>Lumi camera page</title></head><body>video</body></html>");
    // Closing flushes the buffered text, so Chromium finds the whole page when it opens the file.
    f.close();

    QProcess chromium;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    chromium.setProcessEnvironment(env);
    chromium.setStandardOutputFile(QProcess::nullDevice());
    chromium.setStandardErrorFile(QProcess::nullDevice());
    chromium.start(
        "/usr/bin/chromium",
        test_support::chromium_quiet_arguments(dir.path() + "/profile") +
            QStringList{"--window-position=50,60", "--window-size=900,700", "file://" + page});
    ASSERT_TRUE(chromium.waitForStarted(5000));

    // Chromium needs a few seconds for its window, far longer on a loaded
    // machine, and the client looks for it once at its start: it starts when
    // the window the Chromium matcher takes is there.
    const QString title = "Lumi camera page - Chromium";
    platform::x11_window_system ws(x.display().toLatin1().constData());
    ASSERT_TRUE(ws.is_open());
    platform::window_handle top_window = 0;
    // The condition also becomes true when Chromium has ended, which spares the full two minutes
    // if it dies early. The wait can thus succeed without a window; top_window is still 0 then,
    // and the next assertion catches that.
    ASSERT_TRUE(pump_until(
        [&] {
            for (platform::window_handle h : ws.top_level_windows()) {
                if (ws.class_name(h) == "Chrome_WidgetWin_1" && ws.text(h) == title.toStdString()) {
                    top_window = h;
                    return true;
                }
            }
            return chromium.state() == QProcess::NotRunning;
        },
        kSlowStartMs));
    ASSERT_NE(top_window, 0u) << "Chromium ended without its window";

    auto client = std::make_unique<client_process>();
    // The boot argument carries the page's title alone, while the window's has " - Chromium" after
    // it. The client must match the two, and the log check below looks for the full title.
    ASSERT_TRUE(client->start(x.display(), {R"({"Browser":0,"Title":"Lumi camera page"})"}));
    const QJsonObject report = client->wait_report(kSlowStartMs);
    ASSERT_FALSE(report.isEmpty()) << client->log().constData();
    EXPECT_TRUE(client->log_contains("className Chrome_WidgetWin_1 is match."));
    EXPECT_TRUE(client->log_contains("Construct google chrome."));
    EXPECT_TRUE(client->log_contains(title.toUtf8()));

    // The window follows the browser's window area at the given offset.
    ASSERT_EQ(parse_object(
                  client->local_request(
                      QJsonDocument(login_request()).toJson(QJsonDocument::Compact), kSlowStepMs))
                  .value("Result")
                  .toInt(-9),
              0);
    client->local_request(R"({"Command":301,"Data":{"Visible":true}})", kSlowStepMs);
    client->local_request(R"({"Command":302,"Data":{"X":5,"Y":7,"W":320,"H":200}})", kSlowStepMs);
    unsigned long window = 0;
    ASSERT_TRUE(
        pump_until([&] { return (window = find_client_window(x.display())) != 0; }, kSlowStepMs));
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && s.width == 320 && s.height == 200;
        },
        kSlowStepMs));
    // Filled by ws.rect() at each try, so the client's window is compared with where the browser
    // is now, even if it moves during the wait. The offset (5, 7) counts from the top-level's
    // corner here, with no toolbar height added.
    platform::window_rect top;
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return ws.rect(top_window, &top) && s.x == top.x + 5 && s.y == top.y + 7;
        },
        kSlowStepMs))
        << window_state(x.display(), window).x << "," << window_state(x.display(), window).y
        << " over " << top.x << "," << top.y;

    // Closing the browser ends the client.
    chromium.terminate();
    // An EXPECT, not an ASSERT, so that a client that stays alive still lets the test reach the
    // clean-up of Chromium below.
    EXPECT_TRUE(client->wait_finished(kSlowStartMs));
    EXPECT_EQ(client->exit_code(), 0);
    EXPECT_TRUE(client->log_contains("Browser closed, exit!"));
    // terminate() only asks the browser to close. If it is still running it is killed and waited
    // for, before the display and the profile directory go away.
    if (chromium.state() != QProcess::NotRunning) {
        chromium.kill();
        chromium.waitForFinished(5000);
    }
}

// Moves the browser and changes its title together, the two events that in the tests above shift
// and hide the window, and expects neither to have an effect after Command 300.
TEST_F(ClientBinding, FullScreenWindowNeitherFollowsNorHides)
{
    command({{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    command({{"Command", 302}, {"Data", QJsonObject{{"X", 0}, {"Y", 0}, {"W", 320}, {"H", 240}}}});
    ASSERT_TRUE(wait_state([](const x_window_state &s) { return s.viewable && s.width == 320; }));
    // Without a window manager the size stays; the window only stops
    // following.
    command({{"Command", 300}});
    // Taken after the reply to Command 300 and before the browser is touched, so any difference
    // from the later snapshot comes from following.
    const x_window_state before = window_state(x.display(), window);
    ASSERT_TRUE(browser->command("move 300 200"));
    ASSERT_TRUE(browser->command("title Other tab"));
    // There is no event to wait for when nothing should happen, so the test gives the client a
    // fixed time in which it could wrongly react. A shorter pause would make the checks below pass
    // more easily, not more reliably.
    QThread::msleep(400);
    const x_window_state after = window_state(x.display(), window);
    EXPECT_TRUE(after.viewable);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    // Geometry is refused while in full screen.
    command({{"Command", 302}, {"Data", QJsonObject{{"X", 1}, {"Y", 1}, {"W", 50}, {"H", 50}}}});
    QThread::msleep(200);
    // An accepted request would have made the window 50 wide. command() does not look at the
    // Result, so the unchanged width is the proof of the refusal.
    EXPECT_EQ(window_state(x.display(), window).width, 320);
}

// This browser gets no render child, so offsets count from the top-level's own corner: 60 + 10 =
// 70 and 70 + 20 = 90, without a toolbar height.
TEST(ClientFirefox, FollowsTheTopLevelWindowItself)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "firefox-esr", "Cam - Mozilla Firefox", QString(),
                         "700x500+60+70");
    ASSERT_TRUE(browser.ok());
    client_process client;
    ASSERT_TRUE(client.start(x.display(), {R"({"Browser":2,"Title":"Cam"})"}));
    ASSERT_FALSE(client.wait_report().isEmpty()) << client.log().constData();
    EXPECT_TRUE(client.log_contains("Construct mozilla firefox."));
    ASSERT_FALSE(client.local_request(QJsonDocument(login_request()).toJson()).isEmpty());
    client.local_request(R"({"Command":301,"Data":{"Visible":true}})");
    client.local_request(R"({"Command":302,"Data":{"X":10,"Y":20,"W":200,"H":100}})");
    unsigned long window = 0;
    ASSERT_TRUE(pump_until([&] { return (window = find_client_window(x.display())) != 0; }, 5000));
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && s.x == 70 && s.y == 90 && s.width == 200;
        },
        5000));
    EXPECT_EQ(window_state(x.display(), window).transient_for, browser.top());
}

namespace {

// The desktop's resources as a desktop at scale 2 sets them (xrdb).
bool set_desktop_dpi(const QString &display, int dpi)
{
    // Uses a connection of its own, closed again before returning; false means that the display
    // could not be opened.
    Display *d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return false;
    const QByteArray text = "Xft.dpi:\t" + QByteArray::number(dpi) + "\n";
    // Format 8 makes the length a count of bytes. PropModeReplace drops whatever resources were
    // set before, so the property then holds the one Xft.dpi line.
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.constData()), text.size());
    // Waits until the server has handled the change, so a client started after this function
    // returns finds the value in place.
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

} // namespace

// On a desktop at scale 2 the page tells its region in screen pixels: the
// window covers just those, and the client draws at the desktop's scale.
TEST(ClientScale, AtDesktopScaleTwoTheWindowCoversTheScreenPixelsAskedAndDrawsAtThatScale)
{
    // The screen must hold the window asked for below, which reaches to about 112 + 1921 = 2033
    // across and 142 + 1081 = 1223 down.
    xvfb x(QStringLiteral("2560x1600x24"));
    ASSERT_TRUE(x.ok());
    // 192 is twice the usual 96 dpi, hence scale 2. It is set before the client starts, so that
    // the value is there when its toolkit comes up.
    ASSERT_TRUE(set_desktop_dpi(x.display(), 192));
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Scaled page",
                         "Chrome_RenderWidgetHostHWND", "1600x1000+101+81");
    ASSERT_TRUE(browser.ok());
    client_process client;
    ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Scaled page"})"}));
    ASSERT_FALSE(client.wait_report(kSlowStartMs).isEmpty()) << client.log().constData();
    unsigned long window = 0;
    ASSERT_TRUE(
        pump_until([&] { return (window = find_client_window(x.display())) != 0; }, kSlowStepMs));
    ASSERT_EQ(
        parse_object(client.local_request(text_of(login_request()))).value("Result").toInt(-9), 0);
    EXPECT_TRUE(client.log_contains("Desktop scale 2.")) << client.log().constData();
    client.local_request(R"({"Command":301,"Data":{"Visible":true}})");
    // Odd places and sizes: the toolkit's pixels are two screen pixels.
    client.local_request(R"({"Command":302,"Data":{"X":11,"Y":21,"W":1921,"H":1081}})");
    // The window is expected at x = 101 + 11 = 112 and y = 81 + 40 + 21 = 142, in screen pixels.
    // One pixel of slack is needed on each value: a width of 1921 is 960.5 toolkit pixels, which
    // can only become 1920 or 1922 on the screen. A client that took the request for toolkit
    // pixels would be about twice as wide and fail.
    EXPECT_TRUE(pump_until(
        [&] {
            const x_window_state s = window_state(x.display(), window);
            return s.viewable && std::abs(s.x - (101 + 11)) <= 1 &&
                   std::abs(s.y - (81 + kToolbar + 21)) <= 1 && std::abs(s.width - 1921) <= 1 &&
                   std::abs(s.height - 1081) <= 1;
        },
        kSlowStepMs))
        << window_state(x.display(), window).x << "," << window_state(x.display(), window).y << " "
        << window_state(x.display(), window).width << "x"
        << window_state(x.display(), window).height;
}
