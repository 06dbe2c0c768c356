/*
 * Runs the client and a fake browser as child processes for the shell tests, and looks at their
 * windows through Xlib. Waiting goes through pump_until, whose conditions take in process or
 * socket output in short slices while the test's own event loop keeps turning. The client's ready
 * report is parsed into m_report, which names the local socket, so a local request needs a report
 * taken or set first. The window queries open a display connection of their own on every call,
 * independent of the processes, and are meant to be polled.
 */
#include "shell_support.h"

#include <support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace shell_test {

namespace {

// A variable that is set but empty counts as unset, so the built-in directory is used for it too.
QString env_or(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}

QString bin_dir()
{
    return env_or("LUMI_BIN_DIR", SHELL_TEST_BIN_DIR);
}

QString tools_dir()
{
    return env_or("LUMI_TOOLS_DIR", SHELL_TEST_TOOLS_DIR);
}

QString source_dir()
{
    return env_or("LUMI_SOURCE_DIR", SHELL_TEST_SOURCE_DIR);
}

} // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, and it is tested once more after the last round of events. A condition that blocks by
// itself, as the 20 to 50 ms process waits below do, can overrun the limit by that much.
bool pump_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Malformed text and JSON that is not an object both give an empty object, which is why callers
// take emptiness to mean no report yet.
QJsonObject parse_object(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

fake_browser::fake_browser(const QString &display, const QString &cls, const QString &title,
                           const QString &child_class, const QString &geometry,
                           const QString &background)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    m_process.setProcessEnvironment(env);
    QStringList args{"--class", cls, "--title", title, "--geometry", geometry};
    if (!child_class.isEmpty())
        args << "--child-class" << child_class;
    if (!background.isEmpty())
        args << "--background" << background;
    const QString program = tools_dir() + "/fake-browser";
    m_process.start(program, args);
    // Returning here leaves m_top at 0, which ok() reports as failure; a constructor has no result
    // to return.
    if (!m_process.waitForStarted(5000)) {
        qWarning("cannot start %s: %s", qPrintable(program), qPrintable(m_process.errorString()));
        return;
    }
    QByteArray out;
    // Reads until the first newline, because the ready line may arrive in pieces. An exit ends the
    // wait early instead of using up the 30 s.
    pump_until(
        [&] {
            m_process.waitForReadyRead(50);
            out += m_process.readAllStandardOutput();
            return out.contains('\n') || m_process.state() == QProcess::NotRunning;
        },
        30000);
    // A line such as "ready 4194305 4194306" gives top 4194305 and child 4194306. Three words are
    // required even when no child class was asked for, and the numbers are read as decimal.
    const QList<QByteArray> parts = out.trimmed().split(' ');
    if (parts.size() == 3 && parts[0] == "ready") {
        m_top = parts[1].toULong();
        m_child = parts[2].toULong();
    } else {
        qWarning("fake browser on %s: %s %s", qPrintable(display), out.constData(),
                 m_process.readAllStandardError().constData());
    }
}

// Closing standard input comes first and leaves the program two seconds to end by itself; only
// then is it killed, and waited for again so that no running process reaches QProcess's
// destructor.
fake_browser::~fake_browser()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// Replies are collected afresh for each command, so commands must go one at a time, each waiting
// for its own "ok" line.
bool fake_browser::command(const QString &line)
{
    m_process.write((line + "\n").toUtf8());
    m_process.waitForBytesWritten(2000);
    QByteArray out;
    return pump_until(
        [&] {
            m_process.waitForReadyRead(20);
            out += m_process.readAllStandardOutput();
            return out.contains("ok\n");
        },
        5000);
}

// Builds bin, tmp and, with TLS, resource/ssl inside the temporary folder. QFile::copy creates no
// folders, so each mkpath has to precede the copies into it; it does carry the permissions over,
// so the copied client stays executable.
client_process::client_process(bool with_tls)
{
    QDir(m_dir.path()).mkpath("bin");
    QDir(m_dir.path()).mkpath("tmp");
    m_program = m_dir.path() + "/bin/LumiscopeClient";
    QFile::copy(bin_dir() + "/LumiscopeClient", m_program);
    if (with_tls) {
        // The install's pair, made once for the staged folder.
        const QString staged = bin_dir() + "/../resource";
        test_support::run(source_dir() + "/scripts/make-tls-cert.sh", {staged}, 60000);
        QDir(m_dir.path()).mkpath("resource/ssl");
        for (const char *name : {"self.crt", "self.key"})
            QFile::copy(staged + "/ssl/" + name, m_dir.path() + "/resource/ssl/" + name);
    }
}

// Runs before the members are destroyed, so the client has been killed and waited for by the time
// QTemporaryDir deletes the folder it runs in.
client_process::~client_process()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// The empty output name keeps standard output on the pipe that wait_report() reads; standard error
// is discarded.
bool client_process::start(const QString &display, const QStringList &args)
{
    return start_with_files(display, args, QString(), QProcess::nullDevice());
}

QJsonObject client_process::report_from_log(int timeout_ms)
{
    pump_until(
        [&] {
            const QByteArray l = log();
            const int at = l.indexOf("\"LocalServerName\"");
            if (at < 0)
                return false;
            // Takes the nearest opening brace before the key and the first closing brace after it,
            // so the report must be a flat object. For x {"LocalServerName":"a"} y the key is at
            // 3, begin is 2, end is 24 and 23 bytes are parsed. A report still being written lacks
            // its closing brace, parses as empty, and the wait goes on.
            const int begin = l.lastIndexOf('{', at);
            const int end = l.indexOf('}', at);
            m_report = parse_object(l.mid(begin, end - begin + 1));
            return !m_report.isEmpty();
        },
        timeout_ms);
    return m_report;
}

bool client_process::start_with_files(const QString &display, const QStringList &args,
                                      const QString &out_file, const QString &err_file)
{
    m_process.setProcessEnvironment(environment(display));
    if (!out_file.isEmpty())
        m_process.setStandardOutputFile(out_file);
    m_process.setStandardErrorFile(err_file);
    // With a launcher the command line is the launcher's own arguments, then the client's path,
    // then the client's arguments. set_launcher() therefore has to be called before the start.
    if (m_launcher.isEmpty())
        m_process.start(m_program, args);
    else
        m_process.start(m_launcher, m_launcher_args + QStringList{m_program} + args);
    return m_process.waitForStarted(5000);
}

// Forces the xcb platform, so that the client makes real X windows whatever the test run's own
// setting is. TMPDIR has to agree with tmp_dir(), since socket_path() looks for the client's
// socket there.
QProcessEnvironment client_process::environment(const QString &display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", m_dir.path());
    env.insert("TMPDIR", tmp_dir());
    return env;
}

QJsonObject client_process::wait_report(int timeout_ms)
{
    pump_until(
        [&] {
            m_process.waitForReadyRead(20);
            m_out += m_process.readAllStandardOutput();
            return m_out.endsWith("}\n") || m_process.state() == QProcess::NotRunning;
        },
        timeout_ms);
    // Everything printed so far is parsed as one object, so other text ahead of the report makes
    // the result empty. m_report is replaced even then.
    m_report = parse_object(m_out);
    return m_report;
}

bool client_process::wait_finished(int timeout_ms)
{
    const bool done = pump_until(
        [&] {
            m_out += m_process.readAllStandardOutput();
            // The pump may already have taken in the end: waitForFinished
            // is then false for ever.
            return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20);
        },
        timeout_ms);
    // Picks up what was written between the last read and the exit.
    m_out += m_process.readAllStandardOutput();
    return done || m_process.state() == QProcess::NotRunning;
}

// Joins the matching files in name order and reads them again on each call, so a polling caller
// sees new lines. A folder that does not exist yet gives empty text.
QByteArray client_process::log() const
{
    QByteArray all;
    const QDir dir(m_dir.path() + "/bin/log");
    for (const QString &f : dir.entryList({"C*.log"}, QDir::Files, QDir::Name))
        all += test_support::read_file(dir.filePath(f));
    return all;
}

QByteArray client_process::local_request(const QByteArray &text, int timeout_ms)
{
    QLocalSocket socket;
    socket.connectToServer(socket_path());
    if (!socket.waitForConnected(timeout_ms))
        return {};
    socket.write(text);
    socket.flush();
    QByteArray reply;
    // The peer closing the connection marks the end of the reply. On a timeout the part received
    // so far is returned, and a failed connection gives an empty reply.
    pump_until(
        [&] {
            socket.waitForReadyRead(20);
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        timeout_ms);
    reply += socket.readAll();
    return reply;
}

QJsonObject login_request(const QString &password)
{
    QJsonObject data{{"UserName", "admin"}, {"DeviceIp", "127.0.0.1"}, {"HttpPort", 8080}};
    // A null password leaves the key out of the request, while an empty but non-null one is sent
    // as an empty string.
    if (!password.isNull())
        data["Password"] = password;
    return QJsonObject{{"Command", 3}, {"Data", data}};
}

namespace {

// Closes the connection at the end of the scope. d is null when the display cannot be opened, so
// users test it before any Xlib call.
struct display_handle
{
    explicit display_handle(const QString &name) : d(XOpenDisplay(name.toLatin1().constData())) {}
    ~display_handle()
    {
        if (d)
            XCloseDisplay(d);
    }
    Display *d;
};

// Xlib's default handler ends the process on an error, and a window may vanish between being
// listed and being asked about. The replacement holds for the whole process, not for one
// connection.
int ignore_errors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

namespace {

// Searches depth first from the bottom of the stacking order and stops at the first match. Only
// windows without a class are descended into: the root's children are seen at depth 0, and the
// search ends with those seen at depth 2, three levels below the root.
unsigned long find_client_below(Display *d, Window window, int depth)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (!XQueryTree(d, window, &root, &parent, &kids, &n))
        return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(d, kids[i], &hint)) {
            // The toolkit's own helper windows carry the class too; the
            // client window is the one that was given a frameless hint.
            const bool ours = hint.res_class && QByteArray(hint.res_class) == "LumiscopeClient";
            Window owner = 0;
            if (ours && XGetTransientForHint(d, kids[i], &owner) && owner != 0)
                found = kids[i];
            // XGetClassHint allocates both strings, and they are the caller's to free whether or
            // not the window matched.
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        } else if (depth < 2) {
            // A window manager's frame holds its client a level or two down.
            found = find_client_below(d, kids[i], depth + 1);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

} // namespace

// Gives 0 both for a display that cannot be opened and for a client window not there yet, so it
// can be polled until nonzero.
unsigned long find_client_window(const QString &display)
{
    display_handle x(display);
    if (!x.d)
        return 0;
    XSetErrorHandler(ignore_errors);
    return find_client_below(x.d, DefaultRootWindow(x.d), 0);
}

x_window_state window_state(const QString &display, unsigned long window)
{
    x_window_state s;
    display_handle x(display);
    if (!x.d)
        return s;
    XSetErrorHandler(ignore_errors);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x.d, window, &attrs))
        return s;
    s.exists = true;
    // Viewable means that the window and all its ancestors are mapped, so a client inside an
    // unmapped frame counts as hidden.
    s.viewable = attrs.map_state == IsViewable;
    Window child = 0;
    // The attributes hold a position relative to the parent. A client at (4, 20) in a borderless
    // frame at (100, 80) is reported here at (104, 100) on the screen.
    XTranslateCoordinates(x.d, window, DefaultRootWindow(x.d), 0, 0, &s.x, &s.y, &child);
    s.width = attrs.width;
    s.height = attrs.height;
    Window owner = 0;
    if (XGetTransientForHint(x.d, window, &owner))
        s.transient_for = owner;
    return s;
}

} // namespace shell_test
