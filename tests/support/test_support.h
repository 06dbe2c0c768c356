#pragma once

#include <QByteArray>
#include <QProcess>

#include <QString>
#include <QStringList>
#include <string>

#include <functional>
#include <ostream>

// Readable QString and QByteArray values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

namespace test_support {

// Path of a program built by this project (looked up next to the test, in
// the staged bin/ folder, then in the tools folder).
QString program_path(const QString &name);

// Polls cond every 10 ms until it holds or timeout_ms passed.
bool wait_until(const std::function<bool()> &cond, int timeout_ms);

// Reads a whole file; empty when it cannot be read.
QByteArray read_file(const QString &path);

// How a started process stands, for a failure's message: "running", or
// "ended, exit code N" with " (crashed)" after a crash. Does not wait.
std::string process_state(QProcess &process);

// Threads of this process (entries of /proc/self/task).
int thread_count();
// Resident memory of this process in kB (VmRSS), -1 when unknown.
long rss_kb();

struct run_result
{
    int exit_code = -1;
    bool crashed = false;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (at most timeout_ms) and collects its output.
run_result run(const QString &program, const QStringList &args, int timeout_ms = 20000,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Chromium's arguments for a quiet, private browser: no sandbox, GPU, QUIC,
// first-run pages, background traffic or sync, with its profile in profile.
QStringList chromium_quiet_arguments(const QString &profile);

} // namespace test_support
