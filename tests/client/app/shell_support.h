#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <support/x_server.h>

#include <functional>
#include <memory>

namespace shell_test {

// Runs the event loop until cond holds or timeout_ms passed.
bool pump_until(const std::function<bool()> &cond, int timeout_ms);

QJsonObject parse_object(const QByteArray &text);

// An X server of the test's own on a free display.
using xvfb = test_support::x_server;

// The fake browser program: one top-level window with a class and a title
// and, with a child class, a render child; driven line by line.
class fake_browser
{
public:
    fake_browser(const QString &display, const QString &cls, const QString &title,
                 const QString &child_class, const QString &geometry = "800x600+100+80",
                 const QString &background = QString());
    ~fake_browser();
    bool ok() const { return m_top != 0; }
    unsigned long top() const { return m_top; }
    unsigned long child() const { return m_child; }
    // Sends a command and waits for its "ok".
    bool command(const QString &line);
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    unsigned long m_top = 0;
    unsigned long m_child = 0;
};

// How long a client's start may take until its ready report. A quiet
// machine starts one within half a second, a sanitized one too; a loaded
// machine keeps a sanitized client waiting for a core: at load 70, beside
// the busy loops of its own session (as a sanitizer run's other test slots
// are), it started in 10 to 16 s with 0.2 s of them on a core. The wait
// ends as soon as the report is there.
constexpr int kStartReportMs = 60000;

// A copy of the staged client program in a folder of its own (its log and
// settings stay there), with the install's TLS pair beside it unless told
// otherwise.
class client_process
{
public:
    explicit client_process(bool with_tls = true);
    ~client_process();

    // Starts the client with its arguments on a display.
    bool start(const QString &display, const QStringList &args);
    // Has start() run the client through a program that ends by executing
    // the arguments that follow its own (the client's path and arguments),
    // so the process is still the client's.
    void set_launcher(const QString &program, const QStringList &args)
    {
        m_launcher = program;
        m_launcher_args = args;
    }
    // Starts it with its standard output and error going to these files.
    bool start_with_files(const QString &display, const QStringList &args, const QString &out_file,
                          const QString &err_file);
    // Takes the ready report from the log, for a client whose standard
    // output nobody reads.
    QJsonObject report_from_log(int timeout_ms = kStartReportMs);
    // Waits for the ready report; empty when none came.
    QJsonObject wait_report(int timeout_ms = kStartReportMs);
    bool wait_finished(int timeout_ms);
    int exit_code() const { return m_process.exitCode(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    QByteArray standard_output() const { return m_out; }
    QByteArray log() const;
    bool log_contains(const QByteArray &text) const { return log().contains(text); }

    // One request over the local socket; the whole reply. A sanitized client
    // on a loaded machine can take several seconds over one.
    QByteArray local_request(const QByteArray &text, int timeout_ms = 15000);

    QString dir() const { return m_dir.path(); }
    // The client's temporary folder, its own: the local socket lives there.
    QString tmp_dir() const { return m_dir.path() + "/tmp"; }
    QString server_name() const { return m_report.value("LocalServerName").toString(); }
    QString socket_path() const { return tmp_dir() + "/" + server_name(); }
    QString program() const { return m_program; }
    // What the client runs with on a display.
    QProcessEnvironment environment(const QString &display) const;
    qint64 pid() const { return m_process.processId(); }
    // For a client started by someone else: its ready report.
    void set_report(const QJsonObject &report) { m_report = report; }
    int ws_port() const { return m_report.value("WsPort").toInt(); }
    int wss_port() const { return m_report.value("WssPort").toInt(); }

private:
    QTemporaryDir m_dir;
    QString m_program;
    QString m_launcher;
    QStringList m_launcher_args;
    QProcess m_process;
    QByteArray m_out;
    QJsonObject m_report;
};

// A login every shell test may use: an IPv4 literal needs no lookup.
QJsonObject login_request(const QString &password = "secret");

// The X11 view of a window from the test's side.
struct x_window_state
{
    bool exists = false;
    bool viewable = false;
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long transient_for = 0;
};
// The client's top-level window (WM_CLASS class "LumiscopeClient"), also
// inside a window manager's frame.
unsigned long find_client_window(const QString &display);
x_window_state window_state(const QString &display, unsigned long window);

} // namespace shell_test
