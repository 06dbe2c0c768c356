#include "desktop_session.h"

#include "service_fixture.h"

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <sys/types.h>

namespace desktop_test {

namespace {

const char kTitle[] = "Lumiscope live view";

bool wait_for(const std::function<bool()> &cond, int timeout_ms)
{
    return test_support::wait_until(cond, timeout_ms);
}

QString rectText(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct process_id
{
    qint64 pid = 0;
    QByteArray start; // start time since boot: a pid may be reused
};

QList<QByteArray> stat_fields(qint64 pid)
{
    const QByteArray stat = test_support::read_file(QString("/proc/%1/stat").arg(pid));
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
    std::vector<entry> all;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 p = name.toLongLong(&number);
        const QList<QByteArray> f = number ? stat_fields(p) : QList<QByteArray>();
        if (f.size() > 19)
            all.push_back({p, f[1].toLongLong(), f[19]});
    }
    std::vector<process_id> out;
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
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

QString placement_summary::text(const QRect &expected) const
{
    QString s = QString("%1 samples, wrong %2 ms (longest %3 ms)")
                    .arg(samples)
                    .arg(wrong_ms)
                    .arg(longest_ms);
    if (!worst.isNull())
        s += QString(", e.g. at %1, off by %2,%3 (right/bottom %4,%5)")
                 .arg(rectText(worst))
                 .arg(worst.x() - expected.x())
                 .arg(worst.y() - expected.y())
                 .arg(worst.right() - expected.right())
                 .arg(worst.bottom() - expected.bottom());
    return s + ", expected " + rectText(expected);
}

bool same_place(const QRect &a, const QRect &b, int tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance &&
           std::abs(a.bottom() - b.bottom()) <= tolerance;
}

placement_summary summarize(const std::vector<sample> &samples, const QRect &expected)
{
    placement_summary s;
    s.samples = int(samples.size());
    long long run = 0;
    long long worst_run = 0;
    QRect run_place;
    for (size_t i = 0; i < samples.size(); ++i) {
        const sample &a = samples[i];
        const long long dt = i + 1 < samples.size() ? samples[i + 1].t - a.t : 20;
        if (a.viewable && s.first_shown < 0)
            s.first_shown = a.t;
        if (a.viewable && !same_place(a.visible, expected)) {
            s.wrong_ms += dt;
            if (run == 0)
                run_place = a.visible;
            run += dt;
            s.longest_ms = std::max(s.longest_ms, run);
            if (run > worst_run) {
                worst_run = run;
                s.worst = run_place;
            }
        } else {
            run = 0;
        }
    }
    return s;
}

desktop_session::desktop_session(const desktop_pair &pair)
    : m_pair(pair), m_recorder(qEnvironmentVariable("LUMI_TOOLS_DIR").isEmpty()
                                   ? QStringLiteral(LUMI_RECORDER_MEDIA_DIR)
                                   : qEnvironmentVariable("LUMI_TOOLS_DIR") + "/media")
{}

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
    return QByteArray(m_pair.browser) == "firefox";
}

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

bool desktop_session::tool(const QString &program, const QStringList &args)
{
    const auto r = test_support::run(program, args, 10000, env());
    return r.finished && r.exit_code == 0;
}

bool desktop_session::key(const QString &keys)
{
    return tool("xdotool", {"key", "--clearmodifiers", keys});
}

bool desktop_session::activateBrowser()
{
    const QString id = QString::number(m_browserWindow);
    tool("wmctrl", {"-i", "-a", id});
    return wait_for([&] { return x().activeWindow() == m_browserWindow; }, 3000);
}

void desktop_session::setBrowserGeometry(const QRect &r)
{
    tool("wmctrl", {"-i", "-r", QString::number(m_browserWindow), "-e",
                    QString("0,%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())});
}

bool desktop_session::fullScreen()
{
    return x().look(m_browserWindow).rect == QRect(QPoint(0, 0), x().screenSize());
}

bool desktop_session::setFullScreen(bool on)
{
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
    if (!wait_for([&] { return x().managerRuns() && (!xfwm || x().compositorRuns()); }, 40000)) {
        *why = QString("%1 does not manage the screen: %2\n%3")
                   .arg(m_pair.wm,
                        QString::fromUtf8(test_support::read_file(m_home.path() + "/wm.log")),
                        m_xserver->state());
        return false;
    }
    return true;
}

bool desktop_session::startBrowser(QString *why)
{
    // Four channels, not the page's sixteen: where the window is does not
    // depend on how many tiles it holds, and decoding sixteen streams for
    // minutes in each of four sessions would take most of CI's cores.
    const QString url = QString("http://127.0.0.1:10021/index.html?host=127.0.0.1&http=%1&flink=%2"
                                "&channels=4&autostart=1")
                            .arg(m_recorder.apiPort())
                            .arg(m_recorder.flinkPort());
    m_browser.setProcessEnvironment(env());
    m_browser.setStandardOutputFile(m_home.path() + "/browser.log");
    m_browser.setStandardErrorFile(m_home.path() + "/browser.log", QIODevice::Append);
    if (firefox()) {
        const QString profile = m_home.path() + "/firefox";
        QDir().mkpath(profile);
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
        prefs.close();
        m_browser.start("/usr/bin/firefox-esr",
                        {"--no-remote", "--profile", profile, "--width", QString::number(kBaseW),
                         "--height", QString::number(kBaseH), url});
    } else {
        m_browser.start("/usr/bin/chromium",
                        test_support::chromium_quiet_arguments(m_home.path() + "/chromium") +
                            QStringList{"--password-store=basic", "--force-renderer-accessibility",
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

bool desktop_session::start(QString *why)
{
    const QString program = firefox() ? "/usr/bin/firefox-esr" : "/usr/bin/chromium";
    if (!QFile::exists(program) || !QFile::exists("/usr/libexec/at-spi-bus-launcher")) {
        *why = "no " + program + " or no accessibility bus";
        return false;
    }
    // A loaded machine may keep a new X server from naming its display in
    // time; another one is started then.
    for (int attempt = 0; attempt < 3 && !(m_xserver && m_xserver->ok()); ++attempt) {
        m_xserver.reset();
        m_xserver = std::make_unique<test_support::x_server>(QStringLiteral("1920x1080x24"));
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
    if (!m_x->ok() || !startWindowManager(why))
        return false;
    if (!m_recorder.start(0, 0)) {
        *why = "the stand-in did not start: " + QString::fromUtf8(m_recorder.output());
        return false;
    }
    // The programs of LUMI_BIN_DIR when the environment names another
    // staged install, as the other tests find theirs.
    const QString bin = qEnvironmentVariable("LUMI_BIN_DIR", LUMI_STAGED_BIN_DIR);
    m_install = std::make_unique<service_install>(bin + "/LumiscopeClient", bin);
    // The page of LUMI_SOURCE_DIR likewise.
    const QString sourcePage =
        qEnvironmentVariable("LUMI_SOURCE_DIR", LUMI_SOURCE_DIR) + "/web/index.html";
    if (!m_install->valid() || !m_probe.install(sourcePage, m_install->webDir())) {
        *why = "no copy of the install with the page";
        return false;
    }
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
        if (!m_browserWindow) {
            m_browserWindow =
                x().findManaged({"Chromium", "firefox-esr", "Firefox-esr", "firefox"}, kTitle);
            if (m_browserWindow) {
                // Firefox opens where it likes.
                setBrowserGeometry(QRect(kBaseX, kBaseY, kBaseW, kBaseH));
            }
        }
        if (!m_clientWindow)
            m_clientWindow = x().findClient();
        if (m_clientWindow)
            m_startSamples.push_back(now());
        const page_report p = page();
        if (!done && p.status.startsWith("Live view of"))
            done = monotonic_ms();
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
                   .arg(m_browserWindow)
                   .arg(m_clientWindow);
        *why +=
            "\nthe browser's output ends with:\n" +
            QString::fromUtf8(test_support::read_file(m_home.path() + "/browser.log").right(2000));
        return false;
    }
    return true;
}

sample desktop_session::now()
{
    sample s;
    s.t = monotonic_ms();
    const window_look c = x().look(m_clientWindow);
    s.viewable = c.viewable;
    s.visible = c.visible;
    s.browser = x().look(m_browserWindow).rect;
    return s;
}

std::vector<sample> desktop_session::sampleFor(int ms,
                                               const std::function<bool(const sample &)> &stop)
{
    std::vector<sample> out;
    const long long end = monotonic_ms() + ms;
    while (monotonic_ms() < end) {
        out.push_back(now());
        if (stop && stop(out.back()))
            break;
        // Every 20 ms from one sample's start to the next.
        const long long next = out.back().t + 20;
        const long long wait = next - monotonic_ms();
        if (wait > 0)
            QThread::msleep(unsigned(wait));
    }
    return out;
}

long long desktop_session::waitPlaced(const QRect &region, int timeout_ms,
                                      std::vector<sample> *seen)
{
    const long long begin = monotonic_ms();
    const std::vector<sample> s = sampleFor(
        timeout_ms, [&](const sample &a) { return a.viewable && same_place(a.visible, region); });
    if (seen)
        *seen = s;
    if (s.empty() || !s.back().viewable || !same_place(s.back().visible, region))
        return -1;
    return s.back().t - begin;
}

QRect desktop_session::expectedRegion(QString *why)
{
    const page_report p = page();
    QRect area = x().look(m_browserWindow).rect & QRect(QPoint(0, 0), x().screenSize());
    QImage shot = x().grab(area);
    // The video's own pictures may hold a block of that colour.
    const window_look client = x().look(m_clientWindow);
    if (client.viewable) {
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
    if (corner.x() < 0 || !p.valid) {
        if (why)
            *why = QString("the page's marker is not on the screen (browser at %1, page report "
                           "%2)")
                       .arg(rectText(area))
                       .arg(p.valid ? "seen" : "none");
        return QRect();
    }
    const QPoint viewport = area.topLeft() + corner;
    const QRect region = p.video.translated(viewport);
    return region & QRect(viewport, p.viewport);
}

QRect desktop_session::settledRegion(int quiet_ms, int timeout_ms, QString *why)
{
    QRect last;
    long long since = monotonic_ms();
    const long long end = since + timeout_ms;
    while (monotonic_ms() < end) {
        const QRect r = expectedRegion(why);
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
    setFullScreen(false);
    const QString id = QString::number(m_browserWindow);
    tool("wmctrl", {"-s", "0"});
    tool("wmctrl", {"-i", "-r", id, "-b", "remove,maximized_vert,maximized_horz"});
    tool("wmctrl", {"-i", "-r", id, "-b", "remove,fullscreen"});
    setBrowserGeometry(QRect(kBaseX, kBaseY, kBaseW, kBaseH));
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
    tool("xdotool", {"mousemove", "1910", "1070"});
    const QRect region = settledRegion();
    if (region.isEmpty()) {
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
    return x().title(m_browserWindow).contains(kTitle);
}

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
        if (f.size() > 19 && f[19] == p.start)
            ::kill(pid_t(p.pid), SIGKILL);
    }
}

int desktop_session::clientProcesses() const
{
    if (!m_install || !m_install->process())
        return 0;
    return client_pids(m_install->process()->processId()).size();
}

} // namespace desktop_test
