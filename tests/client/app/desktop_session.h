#pragma once

#include "desktop_x11.h"
#include "page_probe.h"

#include <support/session_bus.h>
#include <support/standin_recorder.h>
#include <support/x_server.h>

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class service_install;

namespace desktop_test {

// A desktop as a user has it: a window manager and a browser.
struct desktop_pair
{
    const char *name;
    const char *wm;      // "openbox" or "xfwm4"
    const char *browser; // "chromium" or "firefox"
    // The desktop's scale: 2 is a screen of 3840x2160 at Xft.dpi 192, with
    // Chromium at device scale 2 and Firefox with GDK_SCALE=2.
    int scale = 1;
};

inline void PrintTo(const desktop_pair &p, std::ostream *os)
{
    *os << p.name;
}

// Where the client's window was at one moment, and the browser's window.
struct sample
{
    long long t = 0; // monotonic ms
    bool viewable = false;
    QRect visible;
    QRect browser;
};

// One page in one browser window, and the client that page started.
struct page_view
{
    QString page; // its name in the page's reports
    unsigned long browser = 0;
    unsigned long client = 0;
    long client_pid = 0; // the client's process: its window id may come again
};

// How a stretch of samples compares with where the video region is.
struct placement_summary
{
    int samples = 0;
    int worst_px = 0;         // the largest deviation of an edge while shown
    long long wrong_ms = 0;   // time shown at a wrong place
    long long longest_ms = 0; // its longest stretch
    QRect worst;              // the first wrong place seen longest, root coordinates
    long long first_shown = -1;
    QString text(const QRect &expected) const;
};

bool same_place(const QRect &a, const QRect &b, int tolerance = 2);
// The largest distance between two edges of the two rectangles.
int deviation(const QRect &a, const QRect &b);
placement_summary summarize(const std::vector<sample> &samples, const QRect &expected);

// The main job's arrangement on a desktop of the test's own (as
// scripts/run.sh arranges it): an X server of 1920x1080 with the window
// manager, a session bus with accessibility on, the stand-in recorder, the
// service with web/index.html, and the browser showing the page, which
// starts a client, logs in and starts the live view.
class desktop_session
{
public:
    explicit desktop_session(const desktop_pair &pair);
    ~desktop_session();

    // Everything up to the client covering the page's video region; false
    // with the reason. While the page starts, the client's window is
    // sampled every 20 ms (startSamples).
    bool start(QString *why);
    const desktop_pair &pair() const { return m_pair; }
    bool firefox() const;

    x_link &x() { return *m_x; }
    int scale() const { return m_pair.scale; }
    // The page the session started with; a reload keeps its name and
    // brings another client.
    const page_view &main() const { return m_main; }
    unsigned long browserWindow() const { return m_main.browser; }
    unsigned long clientWindow() const { return m_main.client; }
    const std::vector<sample> &startSamples() const { return m_startSamples; }

    // xdotool, wmctrl on the display; false when the tool failed.
    bool tool(const QString &program, const QStringList &args);
    bool key(const QString &keys);
    // The key that shows the first tab: Ctrl+1 in Chromium, Alt+1 in
    // Firefox on Linux.
    QString firstTabKey() const { return firefox() ? "alt+1" : "ctrl+1"; }
    bool activateBrowser();
    bool activate(unsigned long browser);
    // The browser window where every situation starts: that place and
    // size, not maximised, not full screen, on the first workspace, active,
    // the page scrolled to its top.
    bool baseState(QString *why);
    void setBrowserGeometry(const QRect &r);
    void setGeometry(unsigned long browser, const QRect &r);
    // The page's zoom (1 is 100 %), as the user sets it with Ctrl+plus,
    // Ctrl+minus and Ctrl+0; true once the page's devicePixelRatio is that
    // times the desktop's scale.
    bool setZoom(double zoom);
    double zoom() const;
    // F5 on the main page: its client ends and the reloaded page starts
    // another, which then shows the live view again. The new client's
    // window is sampled from when it is first seen until a second after
    // the live view runs.
    bool reload(std::vector<sample> *seen, QString *why);
    // Another browser window (Ctrl+N) with the page, which starts a client
    // of its own; the window is put at that place.
    bool openAnotherWindow(const QRect &place, page_view *view, QString *why);
    // Closes a window opened so, and waits until its client has ended.
    bool closeWindow(const page_view &view);
    // F11 as the user presses it, until the browser's window covers the
    // screen or no longer does; baseState leaves full screen.
    bool setFullScreen(bool on);
    bool fullScreen();

    // The browser's title is the page's: its tab is the one shown.
    bool pageTabShown();
    page_report page() const { return m_probe.latest(m_main.page); }
    page_report page(const page_view &v) const { return m_probe.latest(v.page); }
    // The video region on the screen as the user sees it: from the
    // viewport's corner (the marker's place), the page's rectangle times
    // its devicePixelRatio, cut to the viewport. Empty while the marker is
    // not seen.
    QRect expectedRegion(QString *why = nullptr) { return expectedRegion(m_main, why); }
    QRect expectedRegion(const page_view &v, QString *why = nullptr);
    // Waits until the region stays the same for quiet_ms.
    QRect settledRegion(int quiet_ms = 600, int timeout_ms = 8000, QString *why = nullptr)
    {
        return settledRegion(m_main, quiet_ms, timeout_ms, why);
    }
    QRect settledRegion(const page_view &v, int quiet_ms = 600, int timeout_ms = 8000,
                        QString *why = nullptr);

    sample now() { return now(m_main); }
    sample now(const page_view &v);
    // Samples every 20 ms for ms, or until stop holds.
    std::vector<sample> sampleFor(int ms, const std::function<bool(const sample &)> &stop = {})
    {
        return sampleFor(m_main, ms, stop);
    }
    std::vector<sample> sampleFor(const page_view &v, int ms,
                                  const std::function<bool(const sample &)> &stop = {});
    // Samples the views' clients together every 20 ms for ms.
    std::vector<std::vector<sample>> sampleViews(const std::vector<page_view> &views, int ms);
    // Waits (sampling) until the client is shown at region; the time it
    // took, or -1.
    long long waitPlaced(const QRect &region, int timeout_ms, std::vector<sample> *seen = nullptr)
    {
        return waitPlaced(m_main, region, timeout_ms, seen);
    }
    long long waitPlaced(const page_view &v, const QRect &region, int timeout_ms,
                         std::vector<sample> *seen = nullptr);

    QString clientLog() const;
    bool browserRunning() const { return m_browser.state() != QProcess::NotRunning; }
    // Ends the browser's process at once, as a crash would.
    void killBrowser();
    // Processes of the service's that still run (its clients).
    int clientProcesses() const;

    static constexpr int kBaseX = 100, kBaseY = 80, kBaseW = 1200, kBaseH = 900;
    // A window the page is taller than; wide enough to hold the region's width.
    static constexpr int kSmallW = 1100, kSmallH = 520;
    // Those on this desktop's scale.
    QRect baseRect() const { return scaled(QRect(kBaseX, kBaseY, kBaseW, kBaseH)); }
    QRect smallRect() const { return scaled(QRect(kBaseX, kBaseY, kSmallW, kSmallH)); }
    QRect scaled(const QRect &r) const
    {
        return QRect(r.topLeft() * m_pair.scale, r.size() * m_pair.scale);
    }

private:
    bool startWindowManager(QString *why);
    bool startBrowser(QString *why);
    QString url() const;
    QProcessEnvironment env() const;
    // The clients' windows of processes none of the views has.
    std::vector<unsigned long> newClients();
    void saveScreen(const QString &what);

    desktop_pair m_pair;
    QTemporaryDir m_home;
    std::unique_ptr<test_support::x_server> m_xserver;
    std::unique_ptr<test_support::private_session_bus> m_bus;
    std::unique_ptr<x_link> m_x;
    QProcess m_wm;
    test_support::standin_recorder m_recorder;
    std::unique_ptr<service_install> m_install;
    page_probe m_probe;
    QProcess m_browser;
    page_view m_main;
    std::vector<page_view> m_others;
    std::vector<sample> m_startSamples;
};

} // namespace desktop_test
