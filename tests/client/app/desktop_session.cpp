/*
 * Brings up a private desktop and drives a browser on it, so that a test can compare where the
 * client's window is with where the page's video region is. start() builds the parts in order of
 * dependence: X server, session bus, X connection, window manager, recorder, service, browser; the
 * destructor takes them down from the browser back to the X server. Input goes out through xdotool
 * and wmctrl, and its effect is read back from X windows and page reports by polling. m_main and
 * m_others hold the known windows and client processes, which is how a newly started client is
 * told from the older ones. expectedRegion() works out the target from a screen grab and the
 * page's report, sampleFor() records the client's window over time, and summarize() turns the
 * samples into figures.
 */
#include "desktop_session.h"

#include "service_fixture.h"

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <csignal>
#include <sys/types.h>

namespace desktop_test {

namespace {

// start() finds the browser window by this title, and pageTabShown() looks for it to tell whether
// the page's tab is in front.
const char kTitle[] = "Lumiscope live view";

// Some conditions passed here also store what they found in captured variables, so callers read
// those after a true return.
bool wait_for(const std::function<bool()> &cond, int timeout_ms)
{
    return test_support::wait_until(cond, timeout_ms);
}

// QRect(100, 80, 1200, 900) becomes "100,80 1200x900".
QString rectText(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The pid and start time together name one process; killBrowser() compares both before it sends a
// signal.
struct process_id
{
    qint64 pid = 0;
    QByteArray start; // start time since boot: a pid may be reused
};

// Returns the fields after the program's name, so index 0 is the state, 1 the parent's pid and 19
// the start time (field 22 of the whole line). The list is empty when the text holds no closing
// bracket, as with an empty read.
QList<QByteArray> stat_fields(qint64 pid)
{
    const QByteArray stat = test_support::read_file(QString("/proc/%1/stat").arg(pid));
    // The name stands in brackets and may itself hold spaces or brackets, so the last one is
    // searched for. In "12 (a) b) S 1" it is the one before " S", and skipping two characters
    // leaves "S 1".
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

// Every process below pid (children at any depth), read from /proc.
std::vector<process_id> descendants(qint64 pid)
{
    struct entry
    {
        qint64 pid, ppid;
        QByteArray start;
    };
    // One snapshot of the process table is taken first, and the tree is then walked in memory.
    std::vector<entry> all;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 p = name.toLongLong(&number);
        const QList<QByteArray> f = number ? stat_fields(p) : QList<QByteArray>();
        // A process may end between the listing and the read; its short or empty list is skipped
        // here, which also keeps the indexes 1 and 19 in range.
        if (f.size() > 19)
            all.push_back({p, f[1].toLongLong(), f[19]});
    }
    std::vector<process_id> out;
    // The list grows while the loop below runs over it, which reaches deeper levels without
    // recursion. With 10 the parent of 11 and 11 the parent of 12, it goes from {10} to {10, 11}
    // to {10, 11, 12}, and out holds 11 and 12 but not the starting pid. The loop uses an index
    // because push_back may move the elements.
    std::vector<qint64> parents{pid};
    for (size_t i = 0; i < parents.size(); ++i)
        for (const entry &e : all)
            if (e.ppid == parents[i]) {
                parents.push_back(e.pid);
                out.push_back({e.pid, e.start});
            }
    return out;
}

void end_process(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    // The process is asked to end first and gets 3 s for it; after that it is killed, and the
    // second wait collects it.
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

QString placement_summary::text(const QRect &expected) const
{
    QString s = QString("%1 samples, wrong %2 ms (longest %3 ms), at most %4 px off")
                    .arg(samples)
                    .arg(wrong_ms)
                    .arg(longest_ms)
                    .arg(worst_px);
    // worst stays null when no sample counted as wrong, and the example is then left out.
    if (!worst.isNull())
        s += QString(", e.g. at %1, off by %2,%3 (right/bottom %4,%5)")
                 .arg(rectText(worst))
                 .arg(worst.x() - expected.x())
                 .arg(worst.y() - expected.y())
                 .arg(worst.right() - expected.right())
                 .arg(worst.bottom() - expected.bottom());
    return s + ", expected " + rectText(expected);
}

// Edges are compared rather than positions and sizes, so a move and a resize both count. Between
// 0,0 100x50 and 3,0 105x50 the left edges differ by 3 and the right edges by 8, which gives 8.
int deviation(const QRect &a, const QRect &b)
{
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()),
                     std::abs(a.right() - b.right()), std::abs(a.bottom() - b.bottom())});
}

// The limit is inclusive and holds for each edge by itself: with a tolerance of 2, a window off by
// 2 on all four edges still matches.
bool same_place(const QRect &a, const QRect &b, int tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance &&
           std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// Each sample stands for the time until the next one. For samples at 0, 20, 40 and 60 ms where the
// second and third are wrong, wrong_ms and longest_ms are both 40. Without samples the result
// keeps its defaults, with first_shown at -1.
placement_summary summarize(const std::vector<sample> &samples, const QRect &expected)
{
    placement_summary s;
    s.samples = int(samples.size());
    long long run = 0;
    long long worst_run = 0;
    QRect run_place;
    for (size_t i = 0; i < samples.size(); ++i) {
        const sample &a = samples[i];
        // The last sample has no successor and counts as 20 ms, the sampling interval.
        const long long dt = i + 1 < samples.size() ? samples[i + 1].t - a.t : 20;
        // This is the sample's own monotonic time, not the time since the first sample.
        if (a.viewable && s.first_shown < 0)
            s.first_shown = a.t;
        // Deviations within the tolerance count here too, so worst_px may be 2 while wrong_ms is
        // 0.
        if (a.viewable)
            s.worst_px = std::max(s.worst_px, deviation(a.visible, expected));
        if (a.viewable && !same_place(a.visible, expected)) {
            s.wrong_ms += dt;
            // A new stretch begins, and its first place is kept as the example even if the window
            // moves on to another wrong place.
            if (run == 0)
                run_place = a.visible;
            run += dt;
            s.longest_ms = std::max(s.longest_ms, run);
            // The strict comparison keeps the earlier of two equally long stretches.
            if (run > worst_run) {
                worst_run = run;
                s.worst = run_place;
            }
        } else {
            // A hidden window ends a stretch just as a rightly placed one does, so two wrong
            // stretches with a gap between them are not added up in longest_ms.
            run = 0;
        }
    }
    return s;
}

// Nothing is started here. The recorder's media comes from LUMI_TOOLS_DIR when that is set and not
// empty, otherwise from the directory fixed at build time.
desktop_session::desktop_session(const desktop_pair &pair)
    : m_pair(pair), m_recorder(qEnvironmentVariable("LUMI_TOOLS_DIR").isEmpty()
                                   ? QStringLiteral(LUMI_RECORDER_MEDIA_DIR)
                                   : qEnvironmentVariable("LUMI_TOOLS_DIR") + "/media")
{}

// Programs that use the display or the bus go before the display and the bus themselves, and the X
// connection is dropped before its server. The browser and window manager steps return at once
// when their process is not running, so this also serves a start() that gave up half-way.
desktop_session::~desktop_session()
{
    killBrowser();
    m_install.reset();
    m_recorder.kill();
    end_process(m_wm);
    m_x.reset();
    m_bus.reset();
    m_xserver.reset();
}

bool desktop_session::firefox() const
{
    // browser is a character pointer; the QByteArray makes the comparison one of text, not of
    // addresses.
    return QByteArray(m_pair.browser) == "firefox";
}

// The X server must exist by now, since its display is read without a check; the bus may still be
// missing. Home and the XDG directories point into the temporary directory, so settings and caches
// of the user who runs the test are neither read nor changed through them.
QProcessEnvironment desktop_session::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", m_xserver->display());
    if (m_bus)
        e.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
    e.insert("HOME", m_home.path());
    e.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    e.insert("XDG_CACHE_HOME", m_home.path() + "/.cache");
    e.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    return e;
}

// Blocks for at most 10 s; a tool that runs longer counts as failed, like one with a non-zero exit
// code.
bool desktop_session::tool(const QString &program, const QStringList &args)
{
    const auto r = test_support::run(program, args, 10000, env());
    return r.finished && r.exit_code == 0;
}

// xdotool sends the keys to whichever window has the focus, so callers activate the intended
// window first.
bool desktop_session::key(const QString &keys)
{
    return tool("xdotool", {"key", "--clearmodifiers", keys});
}

bool desktop_session::activateBrowser()
{
    return activate(m_main.browser);
}

bool desktop_session::activate(unsigned long browser)
{
    // The tool's result is not looked at: the window manager carries out the request later, and
    // the active window is what decides.
    tool("wmctrl", {"-i", "-a", QString::number(browser)});
    return wait_for([&] { return x().activeWindow() == browser; }, 3000);
}

void desktop_session::setBrowserGeometry(const QRect &r)
{
    setGeometry(m_main.browser, r);
}

// The leading 0 in the argument leaves the gravity at the window's default. The method returns
// without waiting for the move, so callers watch for its effect.
void desktop_session::setGeometry(unsigned long browser, const QRect &r)
{
    tool("wmctrl", {"-i", "-r", QString::number(browser), "-e",
                    QString("0,%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())});
}

double desktop_session::zoom() const
{
    // The page's ratio holds both the desktop's scale and the zoom: a ratio of 2.2 on a desktop of
    // scale 2 is a zoom of 1.1.
    return page().dpr / m_pair.scale;
}

bool desktop_session::setZoom(double zoom)
{
    auto there = [&] { return std::abs(this->zoom() - zoom) < 0.02; };
    if (there())
        return true;
    if (!activateBrowser())
        return false;
    // Ctrl+0 reaches 100 % from any level, so no stepping is needed.
    if (std::abs(zoom - 1) < 0.01) {
        key("ctrl+0");
        return wait_for(there, 5000);
    }
    // One step at a time: the browsers' steps differ (Chromium 110, 125,
    // 150 %; Firefox 110, 120, 133, 150 %); the step nearest is taken.
    for (int step = 0; step < 10 && !there(); ++step) {
        const double before = this->zoom();
        key(before < zoom ? "ctrl+plus" : "ctrl+minus");
        // The next key must wait for this step to show in the page's report, or the loop would
        // judge by an old value and overshoot. No change within 3 s means that the step did not
        // happen.
        if (!wait_for([&] { return std::abs(this->zoom() - before) > 0.005; }, 3000))
            return false;
        // True when the step jumped over the target. For 1.25 in Firefox the zoom goes 1.1, 1.2,
        // 1.33: the last step crosses it, 1.2 is nearer (0.05 against 0.08), so one step back is
        // made, and 1.2 passes the 0.1 limit below.
        if ((before < zoom) != (this->zoom() < zoom) && !there()) {
            if (std::abs(before - zoom) < std::abs(this->zoom() - zoom)) {
                key(before < zoom ? "ctrl+minus" : "ctrl+plus");
                wait_for([&] { return std::abs(this->zoom() - before) < 0.005; }, 3000);
            }
            return std::abs(this->zoom() - zoom) < 0.1;
        }
    }
    return there();
}

std::vector<unsigned long> desktop_session::newClients()
{
    std::vector<unsigned long> out;
    for (unsigned long w : x().findClients()) {
        // Windows are told apart by process and not by window id, because X may give an ended
        // client's id to another one.
        const long pid = x().pidOf(w);
        bool known = pid == m_main.client_pid;
        for (const page_view &v : m_others)
            known = known || pid == v.client_pid;
        if (!known)
            out.push_back(w);
    }
    return out;
}

// Does nothing unless LUMI_DESKTOP_SHOTS names a directory. The monotonic time in the file name
// keeps pictures of the same pair and occasion apart.
void desktop_session::saveScreen(const QString &what)
{
    if (qEnvironmentVariableIsEmpty("LUMI_DESKTOP_SHOTS"))
        return;
    x().grab(QRect(QPoint(0, 0), x().screenSize()))
        .save(QString("%1/%2-%3-%4.png")
                  .arg(qEnvironmentVariable("LUMI_DESKTOP_SHOTS"), m_pair.name, what)
                  .arg(monotonic_ms()));
}

bool desktop_session::reload(std::vector<sample> *seen, QString *why)
{
    seen->clear();
    // The old window and process are noted before F5. The client counts as gone when its window no
    // longer exists or when the id belongs to another process.
    const unsigned long before = m_main.client;
    const long beforePid = m_main.client_pid;
    if (!activateBrowser() || !key("F5")) {
        *why = "no F5";
        return false;
    }
    // The page's unload ends the client it started.
    if (!wait_for([&] { return !x().look(before).exists || x().pidOf(before) != beforePid; },
                  10000)) {
        *why = "the client of the page before the reload lives on";
        return false;
    }
    unsigned long next = 0;
    if (!wait_for(
            [&] {
                // m_main still holds the old process here, so the old client cannot be taken for
                // the new one; m_main is changed once the new window is known.
                const std::vector<unsigned long> fresh = newClients();
                next = fresh.empty() ? 0 : fresh.front();
                return next != 0;
            },
            30000)) {
        *why = QString("the reloaded page started no client (status \"%1\", %2 client windows, "
                       "the largest %3)")
                   .arg(page().status)
                   .arg(x().findClients().size())
                   .arg(x().findClient());
        return false;
    }
    m_main.client = next;
    m_main.client_pid = x().pidOf(next);
    long long live = 0;
    *seen = sampleFor(60000, [&](const sample &a) {
        // The first sample taken with the live status sets the mark, and sampling stops once more
        // than 1000 ms have passed since it. If the status does not come, live stays 0 and the 60
        // s limit ends the sampling.
        if (!live && page().status.startsWith("Live view of"))
            live = a.t;
        return live && a.t - live > 1000;
    });
    if (!live) {
        *why = "the reloaded page did not start the live view: " + page().status;
        return false;
    }
    return true;
}

bool desktop_session::openAnotherWindow(const QRect &place, page_view *view, QString *why)
{
    *view = page_view();
    const std::vector<QString> classes{"Chromium", "firefox-esr", "Firefox-esr", "firefox"};
    // The browser windows and page names known before Ctrl+N are kept, so that the new window and
    // the new page can be recognised as those not in the lists.
    const std::vector<unsigned long> before = x().findAllManaged(classes, QString());
    const QStringList known = m_probe.pages();
    if (!activateBrowser() || !key("ctrl+n")) {
        *why = "no Ctrl+N";
        return false;
    }
    if (!wait_for(
            [&] {
                for (unsigned long w : x().findAllManaged(classes, QString()))
                    if (std::find(before.begin(), before.end(), w) == before.end())
                        view->browser = w;
                return view->browser != 0;
            },
            10000)) {
        *why = "no new browser window";
        return false;
    }
    // The new window's address bar has the keyboard.
    wait_for([&] { return x().activeWindow() == view->browser; }, 3000);
    // These pauses give the browser time to take the keyboard and select the address, so that the
    // typed text replaces what stands there.
    QThread::msleep(300);
    key("ctrl+l");
    QThread::msleep(200);
    tool("xdotool", {"type", "--delay", "5", url()});
    key("Return");
    if (!wait_for(
            [&] {
                for (const QString &p : m_probe.pages())
                    if (!known.contains(p))
                        view->page = p;
                return !view->page.isEmpty();
            },
            20000)) {
        *why = "the page in the new window does not report";
        saveScreen("new-window");
        return false;
    }
    if (!wait_for(
            [&] {
                // The view is not in m_others yet, so its client still counts as new.
                const std::vector<unsigned long> fresh = newClients();
                view->client = fresh.empty() ? 0 : fresh.front();
                return view->client != 0;
            },
            30000)) {
        *why = "the page in the new window started no client: " + page(*view).status;
        return false;
    }
    view->client_pid = x().pidOf(view->client);
    // Entered before the wait for the live view: from here on newClients() knows this client and
    // expectedRegion() blacks out its picture, even when the wait below fails.
    m_others.push_back(*view);
    if (!wait_for([&] { return page(*view).status.startsWith("Live view of"); }, 30000)) {
        *why = "the page in the new window did not start the live view: " + page(*view).status;
        return false;
    }
    setGeometry(view->browser, place);
    return true;
}

// The window is asked to close, as its close button would do, and both it and its client must be
// gone within 10 s. The view leaves m_others whatever the outcome; it is matched by the client's
// process.
bool desktop_session::closeWindow(const page_view &view)
{
    tool("wmctrl", {"-i", "-c", QString::number(view.browser)});
    const bool gone = wait_for(
        [&] { return !x().look(view.browser).exists && !x().look(view.client).exists; }, 10000);
    m_others.erase(
        std::remove_if(m_others.begin(), m_others.end(),
                       [&](const page_view &v) { return v.client_pid == view.client_pid; }),
        m_others.end());
    return gone;
}

bool desktop_session::fullScreen()
{
    // The rectangle must match the screen exactly, so a maximised window that leaves room for its
    // frame or a panel does not count.
    return x().look(m_main.browser).rect == QRect(QPoint(0, 0), x().screenSize());
}

bool desktop_session::setFullScreen(bool on)
{
    // F11 toggles, so pressing it in the wanted state would leave that state.
    if (fullScreen() == on)
        return true;
    if (!activateBrowser() || !key("F11"))
        return false;
    return wait_for([&] { return fullScreen() == on; }, 5000);
}

bool desktop_session::startWindowManager(QString *why)
{
    m_wm.setProcessEnvironment(env());
    m_wm.setStandardOutputFile(m_home.path() + "/wm.log");
    // Both streams share one file; appending keeps this second opening from emptying it.
    m_wm.setStandardErrorFile(m_home.path() + "/wm.log", QIODevice::Append);
    const bool xfwm = QByteArray(m_pair.wm) == "xfwm4";
    if (xfwm)
        m_wm.start("xfwm4", {"--compositor=on"});
    else
        m_wm.start("openbox", {"--sm-disable"});
    if (!m_wm.waitForStarted(10000)) {
        *why = QString("%1 did not start").arg(m_pair.wm);
        return false;
    }
    // A started process does not manage windows yet. Programs opened before it does could miss
    // their placement, so this waits for the manager to show on the display, and with xfwm4 for
    // its compositor too.
    if (!wait_for([&] { return x().managerRuns() && (!xfwm || x().compositorRuns()); }, 40000)) {
        *why = QString("%1 does not manage the screen: %2\n%3")
                   .arg(m_pair.wm,
                        QString::fromUtf8(test_support::read_file(m_home.path() + "/wm.log")),
                        m_xserver->state());
        return false;
    }
    return true;
}

// The address carries the recorder's two ports, so start() brings the recorder up before the
// browser.
QString desktop_session::url() const
{
    // Four channels, not the page's sixteen: where the window is does not
    // depend on how many tiles it holds, and decoding sixteen streams for
    // minutes in each of four sessions would take most of CI's cores.
    return QString("http://127.0.0.1:10021/index.html?host=127.0.0.1&http=%1&flink=%2"
                   "&channels=4&autostart=1")
        .arg(m_recorder.apiPort())
        .arg(m_recorder.flinkPort());
}

bool desktop_session::startBrowser(QString *why)
{
    const QString url = this->url();
    QProcessEnvironment e = env();
    // Firefox takes the desktop's scale from this variable, while Chromium gets it as a switch
    // below.
    if (firefox() && m_pair.scale != 1)
        e.insert("GDK_SCALE", QString::number(m_pair.scale));
    m_browser.setProcessEnvironment(e);
    m_browser.setStandardOutputFile(m_home.path() + "/browser.log");
    m_browser.setStandardErrorFile(m_home.path() + "/browser.log", QIODevice::Append);
    if (firefox()) {
        const QString profile = m_home.path() + "/firefox";
        QDir().mkpath(profile);
        // Firefox reads user.js when it starts. The settings turn off first-run pages, update
        // checks and questions that would cover the page or take the keyboard.
        QFile prefs(profile + "/user.js");
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"browser.tabs.warnOnClose\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n");
        // Closing writes out the buffered text before Firefox reads the file.
        prefs.close();
        // --no-remote keeps this start from handing the address to a Firefox that already runs.
        // The size is given unscaled, since the browser applies the scale itself.
        m_browser.start("/usr/bin/firefox-esr",
                        {"--no-remote", "--profile", profile, "--width", QString::number(kBaseW),
                         "--height", QString::number(kBaseH), url});
    } else {
        m_browser.start("/usr/bin/chromium",
                        test_support::chromium_quiet_arguments(m_home.path() + "/chromium") +
                            QStringList{"--password-store=basic", "--force-renderer-accessibility",
                                        QString("--force-device-scale-factor=%1").arg(m_pair.scale),
                                        QString("--window-position=%1,%2").arg(kBaseX).arg(kBaseY),
                                        QString("--window-size=%1,%2").arg(kBaseW).arg(kBaseH),
                                        url});
    }
    if (!m_browser.waitForStarted(10000)) {
        *why = QString("%1 did not start").arg(m_pair.browser);
        return false;
    }
    return true;
}

// Each step needs the ones before it, and the first failure ends the start. What was already
// started stays up until the destructor.
bool desktop_session::start(QString *why)
{
    const QString program = firefox() ? "/usr/bin/firefox-esr" : "/usr/bin/chromium";
    // Checked first, so that a machine without these programs gets its answer before anything is
    // started.
    if (!QFile::exists(program) || !QFile::exists("/usr/libexec/at-spi-bus-launcher")) {
        *why = "no " + program + " or no accessibility bus";
        return false;
    }
    // A loaded machine may keep a new X server from naming its display in
    // time; another one is started then.
    for (int attempt = 0; attempt < 3 && !(m_xserver && m_xserver->ok()); ++attempt) {
        m_xserver.reset();
        // The screen grows with the scale: at 2 it is 3840x2160, which leaves the same room in the
        // page's own units.
        m_xserver = std::make_unique<test_support::x_server>(
            QString("%1x%2x24").arg(1920 * m_pair.scale).arg(1080 * m_pair.scale));
    }
    if (!m_xserver->ok() || !m_home.isValid()) {
        *why = "no X server";
        return false;
    }
    m_bus = std::make_unique<test_support::private_session_bus>(m_home.path());
    if (m_bus->address().isEmpty()) {
        *why = "no private session bus with accessibility";
        return false;
    }
    m_x = std::make_unique<x_link>(m_xserver->display());
    if (!m_x->ok())
        return false;
    // What a desktop's settings say of its scale, before any program reads
    // them.
    if (m_pair.scale != 1)
        m_x->setResources(QString("Xft.dpi:\t%1\n").arg(96 * m_pair.scale).toLatin1());
    if (!startWindowManager(why))
        return false;
    if (!m_recorder.start(0, 0)) {
        *why = "the stand-in did not start: " + QString::fromUtf8(m_recorder.output());
        return false;
    }
    // The programs of LUMI_BIN_DIR when the environment names another
    // staged install, as the other tests find theirs.
    const QString bin = qEnvironmentVariable("LUMI_BIN_DIR", LUMI_STAGED_BIN_DIR);
    // The service's programs and the client come from the same directory, so that both belong to
    // one install.
    m_install = std::make_unique<service_install>(bin + "/LumiscopeClient", bin);
    // The page of LUMI_SOURCE_DIR likewise.
    const QString sourcePage =
        qEnvironmentVariable("LUMI_SOURCE_DIR", LUMI_SOURCE_DIR) + "/web/index.html";
    if (!m_install->valid() || !m_probe.install(sourcePage, m_install->webDir())) {
        *why = "no copy of the install with the page";
        return false;
    }
    // Set before the service starts, because the clients it launches inherit its environment and
    // must open their windows on this display.
    m_install->setEnv("DISPLAY", m_xserver->display());
    m_install->setEnv("QT_QPA_PLATFORM", "xcb");
    m_install->setEnv("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
    if (!m_install->startAndWait()) {
        *why = "the service did not answer";
        return false;
    }
    if (!startBrowser(why))
        return false;

    // From the browser's start to 4 s after the page said the live view
    // runs, where the client's window is every 20 ms.
    const long long begin = monotonic_ms();
    long long done = 0;
    bool placed = false;
    while (monotonic_ms() - begin < 180000) {
        // The title belongs to the page, so the window is found once the page has loaded rather
        // than when the browser first opens.
        if (!m_main.browser) {
            m_main.browser =
                x().findManaged({"Chromium", "firefox-esr", "Firefox-esr", "firefox"}, kTitle);
            if (m_main.browser) {
                // Firefox opens where it likes.
                setBrowserGeometry(baseRect());
            }
        }
        if (!m_main.client) {
            m_main.client = x().findClient();
            m_main.client_pid = m_main.client ? x().pidOf(m_main.client) : 0;
        }
        // Sampling begins with the first sight of the client's window, so its way to the right
        // place is recorded as well.
        if (m_main.client)
            m_startSamples.push_back(now());
        const page_report p = page();
        // The first valid report gives the page its name, and page() asks by that name from then
        // on.
        if (m_main.page.isEmpty() && p.valid)
            m_main.page = p.page;
        if (!done && p.status.startsWith("Live view of"))
            done = monotonic_ms();
        // A failure the page reports ends the start at once instead of running out the 180 s.
        if (p.status.contains("could not") || p.status.contains("failed") ||
            p.status.contains("does not answer") || p.status.contains("did not start")) {
            *why = "the page says: " + p.status;
            return false;
        }
        if (done && monotonic_ms() - done > 4000) {
            placed = true;
            break;
        }
        QThread::msleep(20);
    }
    if (!placed) {
        *why = QString("the page did not start the live view within 180 s (status \"%1\", "
                       "browser window %2, client window %3)")
                   .arg(page().status)
                   .arg(m_main.browser)
                   .arg(m_main.client);
        *why +=
            "\nthe browser's output ends with:\n" +
            QString::fromUtf8(test_support::read_file(m_home.path() + "/browser.log").right(2000));
        return false;
    }
    return true;
}

sample desktop_session::now(const page_view &v)
{
    sample s;
    // The time is taken before the windows are looked up, so t marks the start of the sample.
    s.t = monotonic_ms();
    const window_look c = x().look(v.client);
    s.viewable = c.viewable;
    s.visible = c.visible;
    s.browser = x().look(v.browser).rect;
    return s;
}

// The sample that makes stop true is part of the result. A time of zero or less gives an empty
// list.
std::vector<sample> desktop_session::sampleFor(const page_view &v, int ms,
                                               const std::function<bool(const sample &)> &stop)
{
    std::vector<sample> out;
    const long long end = monotonic_ms() + ms;
    while (monotonic_ms() < end) {
        out.push_back(now(v));
        if (stop && stop(out.back()))
            break;
        // Every 20 ms from one sample's start to the next.
        const long long next = out.back().t + 20;
        // The time spent on the sample itself is taken off the pause: after 6 ms of work it sleeps
        // 14 ms, and after 25 ms not at all.
        const long long wait = next - monotonic_ms();
        if (wait > 0)
            QThread::msleep(unsigned(wait));
    }
    return out;
}

// Each round takes one sample of every view, so the lists have equal length and entries with the
// same index belong together. out[i] goes with views[i].
std::vector<std::vector<sample>> desktop_session::sampleViews(const std::vector<page_view> &views,
                                                              int ms)
{
    std::vector<std::vector<sample>> out(views.size());
    const long long end = monotonic_ms() + ms;
    while (monotonic_ms() < end) {
        const long long begin = monotonic_ms();
        for (size_t i = 0; i < views.size(); ++i)
            out[i].push_back(now(views[i]));
        const long long wait = begin + 20 - monotonic_ms();
        if (wait > 0)
            QThread::msleep(unsigned(wait));
    }
    return out;
}

long long desktop_session::waitPlaced(const page_view &v, const QRect &region, int timeout_ms,
                                      std::vector<sample> *seen)
{
    const long long begin = monotonic_ms();
    const std::vector<sample> s = sampleFor(v, timeout_ms, [&](const sample &a) {
        return a.viewable && same_place(a.visible, region);
    });
    // Handed over before the result is judged, so a caller can summarize the samples of a failed
    // wait.
    if (seen)
        *seen = s;
    // sampleFor() ends both on a match and on the time limit; the last sample tells which it was.
    // Since 0 is a valid time, failure is -1.
    if (s.empty() || !s.back().viewable || !same_place(s.back().visible, region))
        return -1;
    return s.back().t - begin;
}

QRect desktop_session::expectedRegion(const page_view &v, QString *why)
{
    const page_report p = page(v);
    // The marker sits at the viewport's corner, in the window's upper part.
    QRect area = x().look(v.browser).rect & QRect(QPoint(0, 0), x().screenSize());
    area.setHeight(std::min(area.height(), 400 * m_pair.scale));
    QImage shot = x().grab(area);
    // The video's own pictures may hold a block of that colour.
    std::vector<unsigned long> clients{m_main.client};
    for (const page_view &o : m_others)
        clients.push_back(o.client);
    const int browserLevel = x().stackIndex(v.browser);
    for (unsigned long c : clients) {
        const window_look client = x().look(c);
        // Only what lies above the window covers its marker. Another page's
        // client lies over that page, never at this one's corner, but may
        // show through beside what this window draws (a frame's shadow).
        if (!client.viewable || (c == v.client && x().stackIndex(c) < browserLevel))
            continue;
        // Moved into the picture's coordinates and clipped to it, so that the loops below set only
        // pixels that exist. The blackened area can no longer be taken for the marker.
        const QRect hide = client.visible.translated(-area.topLeft()) & shot.rect();
        for (int y = hide.top(); y <= hide.bottom(); ++y)
            for (int x = hide.left(); x <= hide.right(); ++x)
                shot.setPixel(x, y, 0xff000000u);
    }
    const QPoint corner = findMarker(shot);
    if ((corner.x() < 0 || !p.valid) && !qEnvironmentVariableIsEmpty("LUMI_DESKTOP_SHOTS"))
        shot.save(QString("%1/%2-%3.png")
                      .arg(qEnvironmentVariable("LUMI_DESKTOP_SHOTS"), m_pair.name)
                      .arg(monotonic_ms()));
    // Both halves are needed: the marker gives the place on the screen, the report gives the
    // rectangle within the page.
    if (corner.x() < 0 || !p.valid) {
        if (why)
            *why = QString("the page's marker is not on the screen (browser at %1, page report "
                           "%2)")
                       .arg(rectText(area))
                       .arg(p.valid ? "seen" : "none");
        return QRect();
    }
    const QPoint viewport = area.topLeft() + corner;
    // CSS pixels times the page's ratio are the screen's, edge by edge.
    auto px = [&](double css) { return int(std::lround(css * p.dpr)); };
    // Each edge is rounded by itself, and 1 is taken off because QRect's right and bottom are the
    // last pixels inside. At a ratio of 1.25, left 10 and width 10 give edges at 13 and 25, so
    // pixels 13 to 24; rounding the width alone would give 13 pixels instead of 12.
    const QRect region(
        QPoint(px(p.css.left()), px(p.css.top())),
        QPoint(px(p.css.left() + p.css.width()) - 1, px(p.css.top() + p.css.height()) - 1));
    const QRect shown(QPoint(0, 0),
                      QPoint(px(p.viewport.width()) - 1, px(p.viewport.height()) - 1));
    // A region scrolled partly out of view is cut to its visible part, and one wholly out of view
    // comes back empty.
    return (region & shown).translated(viewport);
}

QRect desktop_session::settledRegion(const page_view &v, int quiet_ms, int timeout_ms, QString *why)
{
    QRect last;
    long long since = monotonic_ms();
    const long long end = since + timeout_ms;
    while (monotonic_ms() < end) {
        const QRect r = expectedRegion(v, why);
        // A change of one pixel restarts the quiet time. An empty region can last without being
        // returned, so a marker that stays unseen leads to the time limit.
        if (r != last) {
            last = r;
            since = monotonic_ms();
        } else if (!r.isEmpty() && monotonic_ms() - since >= quiet_ms) {
            return r;
        }
        QThread::msleep(50);
    }
    return QRect();
}

bool desktop_session::baseState(QString *why)
{
    if (!browserRunning()) {
        *why = "the browser has ended";
        return false;
    }
    // Full screen and maximised states are left before the geometry is set, since a window manager
    // may ignore a new size while they hold. The result is not needed, as the state is also
    // removed through the window manager below.
    setFullScreen(false);
    const QString id = QString::number(m_main.browser);
    tool("wmctrl", {"-s", "0"});
    tool("wmctrl", {"-i", "-r", id, "-b", "remove,maximized_vert,maximized_horz"});
    tool("wmctrl", {"-i", "-r", id, "-b", "remove,fullscreen"});
    setBrowserGeometry(baseRect());
    // The keys sent from here on need the browser to have the keyboard.
    if (!activateBrowser()) {
        *why = "the browser window cannot be activated";
        return false;
    }
    if (page().scroll_y != 0) {
        key("Home");
        wait_for([&] { return page().scroll_y == 0; }, 3000);
    }
    // Back on the page's tab, should a tab switch have been left half-done.
    if (!pageTabShown()) {
        key(firstTabKey());
        wait_for([&] { return pageTabShown(); }, 5000);
    }
    if (!setZoom(1)) {
        *why = QString("the page's zoom stays at %1").arg(zoom());
        return false;
    }
    const QSize screen = x().screenSize();
    // The pointer is parked near the screen's bottom right corner, at 1910,1070 on a 1920x1080
    // screen, well outside the base window, which ends at 1299,979.
    tool("xdotool", {"mousemove", QString::number(screen.width() - 10),
                     QString::number(screen.height() - 10)});
    const QRect region = settledRegion();
    if (region.isEmpty()) {
        // settledRegion() was called without a place for the reason, so it is asked for here.
        expectedRegion(why);
        return false;
    }
    std::vector<sample> seen;
    if (waitPlaced(region, 10000, &seen) < 0) {
        *why = "the client is not over the video region at the start: " +
               summarize(seen, region).text(region);
        return false;
    }
    return true;
}

bool desktop_session::pageTabShown()
{
    // A browser adds its own name to the page's title, so the text is searched for and not
    // compared whole.
    return x().title(m_main.browser).contains(kTitle);
}

// Joins the matching logs in the order of their file names; before the install exists the text is
// empty.
QString desktop_session::clientLog() const
{
    QString text;
    if (!m_install)
        return text;
    for (const QFileInfo &f :
         QDir(m_install->binDir() + "/log").entryInfoList({"C*.log"}, QDir::Files, QDir::Name))
        text += QString::fromUtf8(test_support::read_file(f.filePath()));
    return text;
}

void desktop_session::killBrowser()
{
    if (m_browser.state() == QProcess::NotRunning)
        return;
    // Its helpers (zygotes, renderers, content processes) end with it, but
    // none is left to chance.
    const std::vector<process_id> helpers = descendants(m_browser.processId());
    m_browser.kill();
    m_browser.waitForFinished(5000);
    for (const process_id &p : helpers) {
        const QList<QByteArray> f = stat_fields(p.pid);
        // A helper that ended meanwhile has no fields, and a reused pid has another start time;
        // neither gets the signal.
        if (f.size() > 19 && f[19] == p.start)
            ::kill(pid_t(p.pid), SIGKILL);
    }
}

// Counted from the service's own process, so clients of another service on the machine are left
// out. Without a service the count is 0.
int desktop_session::clientProcesses() const
{
    if (!m_install || !m_install->process())
        return 0;
    return client_pids(m_install->process()->processId()).size();
}

} // namespace desktop_test
