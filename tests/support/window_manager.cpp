/*
 * Runs a real window manager for a test on a given X display and acts on windows the way a user or
 * pager would. The constructor builds a private environment, starts the manager (for xfwm4 a
 * session bus first) and blocks until the manager shows itself on the root window or gives up;
 * callers read the result from ok(). The window functions share no state with that object: they
 * take the display, and the kind where it matters, and use an X connection opened for the one
 * call. When the display cannot be opened they return 0 or false, or do nothing.
 */
#include "window_manager.h"

#include "test_support.h"
#include "x_server.h"

#include <QFile>
#include <QProcessEnvironment>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>

namespace test_support {

namespace {

// Xlib's default handler ends the process on a protocol error, such as a request for a window that
// has just been destroyed. With this one the failed call merely reports failure to its caller.
// Xlib ignores the returned value.
int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

// A short-lived connection of the test's side; a window that went is an
// answer, not a failure.
struct connection
{
    explicit connection(const QString &display) : d(XOpenDisplay(display.toLatin1().constData()))
    {
        // The handler is set for the whole process, not for this connection, and stays set after
        // the connection closes.
        XSetErrorHandler(ignore_errors);
    }
    ~connection()
    {
        if (d)
            XCloseDisplay(d);
    }
    // Needs an open display, so callers test d first. False makes the server create a missing
    // atom, so a name nobody has used yet still gives a usable value.
    Atom atom(const char *name) const { return XInternAtom(d, name, False); }
    Display *d;
};

// Reads up to 64 items of a 32-bit property into out, which is emptied first. False means the read
// failed or the property is not there. A property of another type than asked for gives true with
// an empty list, so callers that need a value test for empty too.
bool window_property(const connection &c, unsigned long window, const char *name, Atom type,
                     std::vector<long> *out)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    out->clear();
    if (XGetWindowProperty(c.d, window, c.atom(name), 0, 64, False, type, &actual, &format, &count,
                           &after, &data) != Success) {
        return false;
    }
    // Xlib hands out format 32 data as an array of C long, even where long has 64 bits, so count
    // is a number of longs and not of 4-byte units.
    if (data && format == 32) {
        const long *values = reinterpret_cast<long *>(data);
        out->assign(values, values + count);
    }
    if (data)
        XFree(data);
    return actual != 0;
}

// Sends a client message about the window to the root window. The two substructure masks are what
// a window manager listens for there, so the event reaches the manager and not the window's own
// client.
void send_to_root(const connection &c, unsigned long window, const char *message, long l0,
                  long l1 = 0)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = c.atom(message);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    XSendEvent(c.d, DefaultRootWindow(c.d), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(c.d, False);
}

// Takes a single look without waiting; the constructor repeats it until it holds.
bool manager_named(const QString &display, wm_kind kind)
{
    connection c(display);
    if (!c.d)
        return false;
    std::vector<long> check;
    if (!window_property(c, DefaultRootWindow(c.d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
                         &check) ||
        check.empty()) {
        return false;
    }
    // The desktops are set up last, once the manager handles windows.
    std::vector<long> desktop;
    if (!window_property(c, DefaultRootWindow(c.d), "_NET_CURRENT_DESKTOP", XA_CARDINAL,
                         &desktop)) {
        return false;
    }
    // The compositor owns this selection for screen 0 once it is active, which comes as a separate
    // step from naming the manager on the root window.
    if (kind == wm_kind::xfwm4)
        return XGetSelectionOwner(c.d, c.atom("_NET_WM_CM_S0")) != 0;
    return true;
}

} // namespace

const char *wm_name(wm_kind kind)
{
    switch (kind) {
    case wm_kind::none:
        return "none";
    case wm_kind::openbox:
        return "openbox";
    case wm_kind::xfwm4:
        return "xfwm4";
    }
    return "?";
}

window_manager::window_manager(const QString &display, wm_kind kind) : m_kind(kind)
{
    if (kind == wm_kind::none) {
        m_ok = true;
        return;
    }
    // A home of its own: no user's settings, nothing written to the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
    // Both variables would lead the manager to the session of the user who runs the tests. For
    // xfwm4 the bus address is set again below, to the private bus.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("SESSION_MANAGER");
    if (kind == wm_kind::xfwm4) {
        // Without its settings daemon (reached over the session bus) xfwm4
        // finds no defaults and never takes the screen.
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForStarted(5000))
            return;
        QByteArray address;
        // The address may arrive in pieces, so the output is gathered until its line is complete.
        // A bus that dies early ends the wait at once instead of using up the whole time.
        wait_until(
            [&] {
                m_bus.waitForReadyRead(50);
                address += m_bus.readAllStandardOutput();
                return address.contains('\n') || m_bus.state() == QProcess::NotRunning;
            },
            10000);
        if (address.trimmed().isEmpty())
            return;
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
    }
    m_display = display;
    m_process.setProcessEnvironment(env);
    // Appending keeps the output of every attempt, so why() can still show what an earlier start
    // printed.
    m_process.setStandardOutputFile(m_home.path() + "/wm.log", QIODevice::Append);
    m_process.setStandardErrorFile(m_home.path() + "/wm.log", QIODevice::Append);
    // A manager that ends at its start (seen: openbox failing, now and
    // then, to open a display that the test opens) is started again.
    for (int attempt = 0; attempt < 3 && !m_ok; ++attempt) {
        if (kind == wm_kind::openbox)
            m_process.start("openbox", {"--sm-disable"});
        else
            m_process.start("xfwm4", {"--compositor=on", "--vblank=off", "--sm-client-disable"});
        if (!m_process.waitForStarted(5000))
            return;
        // waitForFinished() is false again once the process has ended, so
        // the state tells whether it still runs.
        bool ended = false;
        // The wait ends for either of two reasons, the manager being ready or its process having
        // ended; only the first counts as success, hence the added test of ended.
        m_ok = wait_until(
                   [&] {
                       m_process.waitForFinished(20);
                       ended = m_process.state() == QProcess::NotRunning;
                       return ended || manager_named(display, kind);
                   },
                   60000) &&
               !ended;
        // Still running but not ready after the full wait: another start is not tried, and m_ok
        // stays false.
        if (!m_ok && !ended)
            return;
        if (!m_ok)
            std::fprintf(stderr, "%s ended at its start, started again: %s\n", wm_name(kind),
                         qPrintable(why()));
        ++m_starts;
    }
}

// Opens the display anew to tell a manager that failed by itself from a display that nobody can
// open. Only the last 2000 bytes of the log are quoted.
QString window_manager::why() const
{
    QFile log(m_home.path() + "/wm.log");
    const QByteArray printed = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    connection c(m_display);
    return QString("%1 on %2 %3 (exit code %4, %5 starts; the test %6 the display); it "
                   "printed: %7")
        .arg(wm_name(m_kind), m_display)
        .arg(m_process.state() == QProcess::Running ? "runs" : "does not run")
        .arg(m_process.exitCode())
        .arg(m_starts + 1)
        .arg(c.d ? "opens" : "cannot open")
        .arg(QString::fromUtf8(printed.right(2000)));
}

// The result may still not be ok(), so callers have to check it. A manager that failed while the
// server runs is returned as it is, since a new server would not help.
std::unique_ptr<window_manager> start_window_manager(x_server &x, wm_kind kind)
{
    auto wm = std::make_unique<window_manager>(x.display(), kind);
    if (wm->ok() || x.running())
        return wm;
    std::fprintf(stderr, "%s\nstarted again\n", qPrintable(x.state()));
    // The old manager is ended before its server is replaced. The display is then asked for again,
    // because restart() picks a new number.
    wm.reset();
    x.restart();
    return std::make_unique<window_manager>(x.display(), kind);
}

namespace {

// Asks politely first and kills only after three seconds; a process that never started or has
// already ended is left alone.
void end(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

window_manager::~window_manager()
{
    end(m_process);
    // The settings daemon the bus started ends with the bus.
    end(m_bus);
}

void minimise(const QString &display, unsigned long window, wm_kind kind)
{
    connection c(display);
    if (!c.d)
        return;
    if (kind == wm_kind::none) {
        XUnmapWindow(c.d, window);
        XSync(c.d, False);
        return;
    }
    // What xdotool windowminimize and a title bar's button ask for.
    constexpr long kIconicState = 3;
    // The manager does the unmapping itself when it handles the message, so the window may still
    // be mapped on return; tests have to wait for the state they expect.
    send_to_root(c, window, "WM_CHANGE_STATE", kIconicState);
}

void restore(const QString &display, unsigned long window, wm_kind kind)
{
    if (kind == wm_kind::none) {
        connection c(display);
        if (c.d) {
            XMapWindow(c.d, window);
            XSync(c.d, False);
        }
        return;
    }
    // No separate request exists here for leaving the iconic state: the manager is asked to
    // activate the window, which also brings it back.
    activate(display, window, kind);
}

void activate(const QString &display, unsigned long window, wm_kind kind)
{
    connection c(display);
    if (!c.d)
        return;
    if (kind == wm_kind::none) {
        XRaiseWindow(c.d, window);
        // The server refuses focus for a window that is not viewable, and ignore_errors() swallows
        // that error. The window must therefore be mapped before, for example by restore().
        XSetInputFocus(c.d, window, RevertToParent, CurrentTime);
        XSync(c.d, False);
        return;
    }
    // A pager's request (source 2), as wmctrl -a and a task bar send it.
    send_to_root(c, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

// 0 covers a missing property, no active window and a display that does not open.
unsigned long active_window(const QString &display)
{
    connection c(display);
    std::vector<long> v;
    if (!c.d || !window_property(c, DefaultRootWindow(c.d), "_NET_ACTIVE_WINDOW", XA_WINDOW, &v) ||
        v.empty()) {
        return 0;
    }
    return static_cast<unsigned long>(v[0]);
}

long wm_state(const QString &display, unsigned long window)
{
    connection c(display);
    std::vector<long> v;
    // The property's type is the atom WM_STATE as well, not a cardinal. Its first item is the
    // state.
    if (!c.d || !window_property(c, window, "WM_STATE", c.atom("WM_STATE"), &v) || v.empty())
        return 0;
    return v[0];
}

bool has_net_wm_state(const QString &display, unsigned long window, const char *state)
{
    connection c(display);
    std::vector<long> v;
    if (!c.d || !window_property(c, window, "_NET_WM_STATE", XA_ATOM, &v))
        return false;
    const Atom wanted = c.atom(state);
    for (long a : v) {
        if (static_cast<Atom>(a) == wanted)
            return true;
    }
    return false;
}

// Returns the server's answer unchanged, so besides a window it can be None (0) or PointerRoot
// (1).
unsigned long input_focus(const QString &display)
{
    connection c(display);
    if (!c.d)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c.d, &focus, &revert);
    return focus;
}

unsigned long frame_of(const QString &display, unsigned long window)
{
    connection c(display);
    if (!c.d)
        return 0;
    const Window root = DefaultRootWindow(c.d);
    Window w = window;
    // Climbs one parent at a time until the next one is the root. A client C in a frame F takes
    // two rounds: C's parent is F, F's parent is the root, and F is returned. The limit keeps the
    // walk finite while windows are being reparented.
    for (int depth = 0; depth < 16; ++depth) {
        Window r = 0, parent = 0;
        Window *kids = nullptr;
        unsigned int n = 0;
        // A window destroyed during the climb ends up here and gives 0.
        if (!XQueryTree(c.d, w, &r, &parent, &kids, &n))
            return 0;
        if (kids)
            XFree(kids);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
    return w;
}

} // namespace test_support
