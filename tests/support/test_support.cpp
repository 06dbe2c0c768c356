/*
 * Helpers for tests that start programs or watch processes: finding a built program, polling for a
 * condition, running a program to its end, and reading this process's thread count and memory from
 * /proc. They keep no state between calls.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace test_support {

QString program_path(const QString &name)
{
    // The order decides: the first folder with an executable of that name wins, and an unset or
    // empty variable adds no folder.
    QStringList dirs;
    dirs << QCoreApplication::applicationDirPath();
    const QByteArray bin = qgetenv("LUMI_BIN_DIR");
    if (!bin.isEmpty())
        dirs << QString::fromLocal8Bit(bin);
    const QByteArray tools = qgetenv("LUMI_TOOLS_DIR");
    if (!tools.isEmpty())
        dirs << QString::fromLocal8Bit(tools);
    for (const QString &dir : dirs) {
        const QString path = dir + "/" + name;
        if (QFileInfo(path).isExecutable())
            return path;
    }
    // A bare name leaves the search to PATH when QProcess starts it.
    return name;
}

bool wait_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps without handling events, so a condition that needs this thread's event loop must run
    // it itself.
    while (!cond()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

std::string process_state(QProcess &process)
{
    // The pump may not have seen the end yet.
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(0);
    if (!ended)
        return "running";
    return "ended, exit code " + std::to_string(process.exitCode()) +
           (process.exitStatus() == QProcess::CrashExit ? " (crashed)" : "");
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

int thread_count()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

long rss_kb()
{
    for (const QByteArray &line : read_file(QStringLiteral("/proc/self/status")).split('\n')) {
        // "VmRSS:   5120 kB" loses its six-character label, is trimmed to "5120 kB", and gives
        // 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

run_result run(const QString &program, const QStringList &args, int timeout_ms,
               const QProcessEnvironment &env)
{
    run_result r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A program that did not start returns the defaults: finished false, exit code -1, no output.
    if (!p.waitForStarted(5000))
        return r;
    r.finished = p.waitForFinished(timeout_ms);
    // The second wait lets QProcess take in the killed program's end and its last output before
    // they are read below.
    if (!r.finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A program killed at the timeout counts as crashed too, so finished tells the two apart.
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exit_code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QStringList chromium_quiet_arguments(const QString &profile)
{
    QStringList arguments;
    // Chromium refuses to start as root with its sandbox; others keep it.
    if (geteuid() == 0)
        arguments << "--no-sandbox";
    arguments << "--disable-gpu"
              << "--disable-quic"
              << "--no-first-run"
              << "--disable-background-networking"
              << "--disable-component-update"
              << "--disable-sync"
              << "--user-data-dir=" + profile;
    return arguments;
}

} // namespace test_support
