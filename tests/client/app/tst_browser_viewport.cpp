// The client over a real browser's page: Chromium and Firefox ESR in their
// ordinary tabbed windows, with an info bar shown, on an X server and a
// session bus of the test's own with accessibility switched on. The page
// paints a marker at viewport (10, 20, 640, 360) inside a 4-pixel ring; a
// client bound with Command 302 of that rectangle must cover the marker and
// leave the ring, as a screenshot shows it.
#include "shell_support.h"

#include <support/session_bus.h>
#include <support/test_support.h>

#include <platform/window/x11_window_system.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <ostream>
#include <sstream>

using namespace shell_test;

namespace {

constexpr int kMarkerX = 10, kMarkerY = 20, kMarkerW = 640, kMarkerH = 360, kRing = 4;
const char kTitle[] = "Lumi marker page";

// The ring is cyan, the marker magenta; the popup the page opens makes
// Firefox show its pop-up info bar above the page.
const char kPage[] = R"(<!DOCTYPE html><html><head><title>Lumi marker page</title><style>
html, body { margin: 0; padding: 0; background: #ffffff; overflow: hidden; }
div { position: absolute; }
#ring { left: 6px; top: 16px; width: 648px; height: 368px; background: #00ffff; }
#marker { left: 10px; top: 20px; width: 640px; height: 360px; background: #ff00ff; }
</style></head><body><div id="ring"></div><div id="marker"></div>
<script>window.open('about:blank');</script></body></html>)";

bool is_magenta(uint32_t p)
{
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) > 200;
}

bool is_cyan(uint32_t p)
{
    return ((p >> 16) & 0xff) < 60 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200;
}

// A screenshot of the root window as 0xRRGGBB pixels.
struct shot
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

class x_connection
{
public:
    explicit x_connection(const QString &display) : d(XOpenDisplay(display.toLatin1().constData()))
    {
        XSetErrorHandler(ignore_errors);
    }
    ~x_connection()
    {
        if (d)
            XCloseDisplay(d);
    }
    shot grab() const
    {
        shot s;
        const Window root = DefaultRootWindow(d);
        XWindowAttributes a;
        XGetWindowAttributes(d, root, &a);
        XImage *img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img)
            return s;
        s.width = a.width;
        s.height = a.height;
        s.pixels.resize(size_t(a.width) * a.height);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x)
                s.pixels[size_t(y) * a.width + x] = uint32_t(XGetPixel(img, x, y)) & 0xffffff;
        }
        XDestroyImage(img);
        return s;
    }
    Display *d;
};

struct browser_row
{
    const char *name;
    const char *program;
    int kind;
    // The desktop's scale: Xft.dpi 96 times it, Chromium at that device
    // scale, Firefox with GDK_SCALE.
    int scale = 1;
};

inline void PrintTo(const browser_row &row, std::ostream *os)
{
    *os << row.name;
}

class BrowserViewport : public ::testing::TestWithParam<browser_row>
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(GetParam().program))
            GTEST_SKIP() << "no " << GetParam().program;
        if (!QFile::exists("/usr/libexec/at-spi-bus-launcher"))
            GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
        ASSERT_TRUE(x.ok());
        ASSERT_FALSE(bus.address().isEmpty()) << "no private session bus with accessibility";
        QFile f(dir.path() + "/page.html");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kPage);
        f.close();
        xc = std::make_unique<x_connection>(x.display());
        ASSERT_NE(xc->d, nullptr);
        if (scale() != 1) {
            const QByteArray dpi = "Xft.dpi:\t" + QByteArray::number(96 * scale()) + "\n";
            XChangeProperty(xc->d, DefaultRootWindow(xc->d), XA_RESOURCE_MANAGER, XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(dpi.data()),
                            dpi.size());
            XSync(xc->d, False);
        }
    }

    static int scale() { return GetParam().scale; }

    void TearDown() override
    {
        client.reset();
        if (browser.state() != QProcess::NotRunning) {
            browser.terminate();
            if (!browser.waitForFinished(10000)) {
                browser.kill();
                browser.waitForFinished(5000);
            }
        }
    }

    QProcessEnvironment browserEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("HOME", dir.path());
        if (scale() != 1)
            env.insert("GDK_SCALE", QString::number(scale()));
        if (scale() != 1)
            env.insert("GDK_DPI_SCALE", "0.5");
        return env;
    }

    void startBrowser()
    {
        const QString url = "file://" + dir.path() + "/page.html";
        browser.setProcessEnvironment(browserEnv());
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.setStandardErrorFile(QProcess::nullDevice());
        if (GetParam().kind == 0) {
            // Chromium shows its info bar on the unsupported --no-sandbox
            // flag; it exposes its pages only with renderer accessibility.
            QStringList args = test_support::chromium_quiet_arguments(dir.path() + "/chromium") +
                               QStringList{"--force-renderer-accessibility",
                                           "--window-position=100,80", "--window-size=1000,700"};
            if (scale() != 1)
                args << QString("--force-device-scale-factor=%1").arg(scale());
            browser.start(GetParam().program, args << url);
        } else {
            const QString profile = dir.path() + "/firefox";
            QDir().mkpath(profile);
            QFile prefs(profile + "/user.js");
            prefs.open(QIODevice::WriteOnly);
            prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                        "user_pref(\"app.update.enabled\", false);\n"
                        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n");
            prefs.close();
            browser.start(GetParam().program, {"--no-remote", "--profile", profile, "--width",
                                               "1000", "--height", "700", url});
        }
        ASSERT_TRUE(browser.waitForStarted(10000));
    }

    // The browser's top-level window showing the page.
    unsigned long findTop()
    {
        platform::x11_window_system ws(x.display().toLatin1().constData());
        for (platform::window_handle h : ws.top_level_windows()) {
            if (ws.text(h).rfind(kTitle, 0) == 0 && ws.is_shown(h))
                return (unsigned long)h;
        }
        return 0;
    }

    // The marker's screen rectangle from the ring around it; empty while
    // the ring is not wholly seen.
    QRect markerOnScreen(const shot &s, int *magenta_inside = nullptr) const
    {
        int x0 = s.width, y0 = s.height, x1 = -1, y1 = -1;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const uint32_t p = s.at(x, y);
                if (is_cyan(p) || is_magenta(p)) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        const int k = scale(), ring = kRing * k;
        if (x1 - x0 + 1 != (kMarkerW + 2 * kRing) * k || y1 - y0 + 1 != (kMarkerH + 2 * kRing) * k)
            return QRect();
        const QRect marker(x0 + ring, y0 + ring, kMarkerW * k, kMarkerH * k);
        if (magenta_inside) {
            // What the client leaves of the marker, beyond the 2 pixels it
            // may be off.
            *magenta_inside = 0;
            const QRect core = marker.adjusted(2, 2, -2, -2);
            for (int y = core.top(); y <= core.bottom(); ++y) {
                for (int x = core.left(); x <= core.right(); ++x)
                    *magenta_inside += is_magenta(s.at(x, y)) ? 1 : 0;
            }
        }
        return marker;
    }

    // A client that hears nothing for 30 s ends itself; the page keeps it.
    void keepAlive()
    {
        if (client && keepAliveTimer.elapsed() > 3000) {
            client->local_request(R"({"Command":5})");
            keepAliveTimer.restart();
        }
    }

    // The client covers the marker within 2 px; `why` says what was seen.
    bool covered(std::string *why)
    {
        keepAlive();
        const shot s = xc->grab();
        int left = -1;
        const QRect marker = markerOnScreen(s, &left);
        const x_window_state w = window_state(x.display(), clientWindow);
        std::ostringstream os;
        os << "marker " << marker.x() << "," << marker.y() << " " << marker.width() << "x"
           << marker.height() << ", client " << (w.viewable ? "shown" : "hidden") << " at " << w.x
           << "," << w.y << " " << w.width << "x" << w.height << ", marker left " << left;
        *why = os.str();
        return !marker.isEmpty() && w.viewable && std::abs(w.x - marker.x()) <= 2 &&
               std::abs(w.y - marker.y()) <= 2 && w.width == kMarkerW * scale() &&
               w.height == kMarkerH * scale() && left == 0;
    }

    bool waitCovered(std::string *why)
    {
        return pump_until([&] { return covered(why); }, 15000);
    }

    // Ctrl+Shift+B shows or hides the bookmarks bar above the page, in
    // both browsers; the marker moves by the bar's height.
    void toggleBookmarksBar(unsigned long top)
    {
        const QRect before = markerOnScreen(xc->grab());
        const QRect start = QRect(window_state(x.display(), clientWindow).x,
                                  window_state(x.display(), clientWindow).y, 1, 1);
        XSetInputFocus(xc->d, top, RevertToParent, CurrentTime);
        XSync(xc->d, False);
        QProcess key;
        key.setProcessEnvironment(browserEnv());
        key.start("xdotool", {"key", "ctrl+shift+b"});
        ASSERT_TRUE(key.waitForFinished(10000));
        // The page moves under the client: as long as the client is still
        // where it was, the ring tells where the marker went.
        EXPECT_TRUE(pump_until(
            [&] {
                keepAlive();
                const QRect now = markerOnScreen(xc->grab());
                const x_window_state w = window_state(x.display(), clientWindow);
                return (!now.isEmpty() && now.y() != before.y()) || w.y != start.y();
            },
            15000))
            << "the bar did not change";
    }

    test_support::x_server x{scale() == 1 ? QStringLiteral("1280x1024x24")
                                          : QStringLiteral("2600x1700x24")};
    test_support::private_session_bus bus;
    QTemporaryDir dir;
    QProcess browser;
    std::unique_ptr<x_connection> xc;
    std::unique_ptr<client_process> client;
    unsigned long clientWindow = 0;
    QElapsedTimer keepAliveTimer;
};

} // namespace

TEST_P(BrowserViewport, ClientCoversThePageMarkerThroughBarsMovesAndUnmapping)
{
    startBrowser();
    unsigned long top = 0;
    ASSERT_TRUE(pump_until([&] { return (top = findTop()) != 0; }, 60000)) << "no browser window";
    // Firefox opens where it likes without a window manager.
    XMoveWindow(xc->d, top, 100, 80);
    XSync(xc->d, False);
    // The page is painted and its info bar shown: the ring is whole.
    ASSERT_TRUE(pump_until([&] { return !markerOnScreen(xc->grab()).isEmpty(); }, 60000))
        << "the page's ring never showed";

    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    client = std::make_unique<client_process>();
    const QString boot = QString(R"({"Browser":%1,"Title":"%2"})").arg(GetParam().kind).arg(kTitle);
    ASSERT_TRUE(client->start(x.display(), {boot}));
    keepAliveTimer.start();
    ASSERT_FALSE(client->wait_report(20000).isEmpty()) << client->log().constData();
    ASSERT_TRUE(
        pump_until([&] { return (clientWindow = find_client_window(x.display())) != 0; }, 5000));
    ASSERT_EQ(parse_object(client->local_request(
                               QJsonDocument(login_request()).toJson(QJsonDocument::Compact)))
                  .value("Result")
                  .toInt(-9),
              0);
    client->local_request(R"({"Command":301,"Data":{"Visible":true}})");
    client->local_request(QString(R"({"Command":302,"Data":{"X":%1,"Y":%2,"W":%3,"H":%4}})")
                              .arg(kMarkerX * scale())
                              .arg(kMarkerY * scale())
                              .arg(kMarkerW * scale())
                              .arg(kMarkerH * scale())
                              .toUtf8());

    std::string why;
    EXPECT_TRUE(waitCovered(&why)) << "with the info bar: " << why << "\n"
                                   << client->log().constData();

    toggleBookmarksBar(top);
    EXPECT_TRUE(waitCovered(&why)) << "after the bookmarks bar appeared: " << why;
    toggleBookmarksBar(top);
    EXPECT_TRUE(waitCovered(&why)) << "after the bookmarks bar went: " << why;

    XMoveWindow(xc->d, top, 180, 130);
    XSync(xc->d, False);
    EXPECT_TRUE(waitCovered(&why)) << "after a window move: " << why;

    XUnmapWindow(xc->d, top);
    XSync(xc->d, False);
    EXPECT_TRUE(
        pump_until([&] { return !window_state(x.display(), clientWindow).viewable; }, 10000))
        << "the client stayed over an unmapped browser";
    XMapWindow(xc->d, top);
    XSync(xc->d, False);
    EXPECT_TRUE(pump_until([&] { return window_state(x.display(), clientWindow).viewable; }, 10000))
        << "the client did not come back with its browser";
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, BrowserViewport,
    ::testing::Values(browser_row{"Chromium", "/usr/bin/chromium", 0},
                      browser_row{"FirefoxEsr", "/usr/bin/firefox-esr", 2},
                      browser_row{"ChromiumScale2", "/usr/bin/chromium", 0, 2},
                      browser_row{"FirefoxEsrScale2", "/usr/bin/firefox-esr", 2, 2}),
    [](const ::testing::TestParamInfo<browser_row> &info) { return std::string(info.param.name); });
