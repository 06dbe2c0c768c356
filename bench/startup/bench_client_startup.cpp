// The client's start-up and idle cost beside a bare Qt window (the anchor,
// bench_bare_window: a window and a 50 ms timer), on one X server of the
// benchmark's own in a network namespace of its own. Each round starts the
// window and then the client (bound to a fake browser, logged in, its
// window shown) and takes:
// - start: from starting the process to its ready line on standard output,
//   and the CPU time it took until then (which a loaded machine disturbs
//   less);
// - idle RSS (VmRSS) and the shared objects in /proc/PID/maps, after the
//   process sat idle for two seconds, before any port opens;
// - idle CPU: user and system time over the idle window, in % of one core,
//   in clock ticks (10 ms each: 0.1 % of a 10 s window) and, finer, the run
//   time the scheduler counts for each thread, with the threads' wake-ups
//   (voluntary context switches) per second.
// It prints each round's pair and the min/median of the ratios.
#include "../bench_netns.h"

#include <support/x_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const char kTitle[] = "Camera page";

// Resident kB per mapped file ("[heap]", "[anon]" and the like for the rest).
using rss_by_file = QMap<QByteArray, qint64>;

struct figures
{
    double start_ms = 0;
    double start_cpu_ms = 0; // user and system time until the ready line
    rss_by_file rss_files;
    double rss_mb = 0;
    int shared_objects = 0;
    bool codecs_mapped = false;
    double cpu_percent = 0;
    double run_percent = 0; // scheduler run time of all threads
    double wakeups_per_s = 0;
    QMap<QByteArray, double> thread_wakeups; // per thread name, per second
    QMap<QByteArray, double> thread_run_us;  // per thread name, per second
    bool ok = false;
};

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double rss_mb(qint64 pid)
{
    const QByteArray s = read_all(QString("/proc/%1/status").arg(pid));
    const int at = s.indexOf("VmRSS:");
    if (at < 0)
        return -1;
    return s.mid(at + 6, s.indexOf('\n', at) - at - 6).trimmed().split(' ').first().toDouble() /
           1024.0;
}

// Distinct shared objects (files named *.so or *.so.N) mapped by the process.
int shared_objects(qint64 pid, bool *codecs)
{
    QSet<QByteArray> files;
    for (const QByteArray &line : read_all(QString("/proc/%1/maps").arg(pid)).split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (name.endsWith(".so") || name.contains(".so."))
            files.insert(path);
    }
    *codecs = false;
    for (const QByteArray &f : files)
        *codecs = *codecs || f.contains("libavcodec");
    return files.size();
}

rss_by_file rss_files(qint64 pid)
{
    rss_by_file out;
    QByteArray current = "[anon]";
    for (const QByteArray &line : read_all(QString("/proc/%1/smaps").arg(pid)).split('\n')) {
        if (line.startsWith("Rss:")) {
            out[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
            continue;
        }
        // A mapping's line: address range, permissions, offset, device, inode[, name].
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-') && f[3].contains(':'))
            current = f.size() >= 6 ? f[5] : QByteArray("[anon]");
    }
    return out;
}

// The threads that woke most often over the idle window.
void print_wakeups(const char *who, const figures &f)
{
    std::vector<std::pair<double, QByteArray>> rows;
    for (auto it = f.thread_wakeups.begin(); it != f.thread_wakeups.end(); ++it)
        rows.emplace_back(it.value(), it.key());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a > b; });
    std::printf("idle wake-ups and run time per second, %s, by thread name:\n", who);
    for (const auto &r : rows)
        std::printf("  %7.1f %8.0f us %s\n", r.first, f.thread_run_us.value(r.second),
                    r.second.constData());
}

// The mappings whose resident memory differs most between the two.
void print_rss_gap(const rss_by_file &client, const rss_by_file &bare)
{
    std::vector<std::pair<qint64, QByteArray>> gap;
    QSet<QByteArray> names;
    for (auto it = client.begin(); it != client.end(); ++it)
        names.insert(it.key());
    for (auto it = bare.begin(); it != bare.end(); ++it)
        names.insert(it.key());
    for (const QByteArray &n : names)
        gap.emplace_back(client.value(n) - bare.value(n), n);
    std::sort(gap.begin(), gap.end(),
              [](const auto &a, const auto &b) { return std::abs(a.first) > std::abs(b.first); });
    std::printf("idle RSS, client minus bare window, largest first (kB):\n");
    for (size_t i = 0; i < gap.size() && i < 15; ++i)
        std::printf("  %+7lld %s\n", static_cast<long long>(gap[i].first),
                    gap[i].second.constData());
}

// User plus system time of the process in seconds.
double cpu_seconds(qint64 pid)
{
    const QByteArray s = read_all(QString("/proc/%1/stat").arg(pid));
    const int close = s.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Fields after the command name start with the state (field 3); utime
    // and stime are fields 14 and 15.
    const QList<QByteArray> f = s.mid(close + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct thread_sample
{
    QByteArray name;
    qint64 run_ns = 0;
    qint64 switches = 0; // voluntary: the thread slept and was woken
};

// Per thread id: what the scheduler counted for it so far.
QMap<QByteArray, thread_sample> thread_samples(qint64 pid)
{
    QMap<QByteArray, thread_sample> out;
    const QString dir = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        thread_sample t;
        t.name = read_all(dir + "/" + tid + "/comm").trimmed();
        t.run_ns = read_all(dir + "/" + tid + "/schedstat").split(' ').value(0).toLongLong();
        const QByteArray status = read_all(dir + "/" + tid + "/status");
        const int at = status.indexOf("\nvoluntary_ctxt_switches:");
        if (at >= 0)
            t.switches =
                status.mid(at + 26, status.indexOf('\n', at + 1) - at - 26).trimmed().toLongLong();
        out.insert(tid.toLatin1(), t);
    }
    return out;
}

bool wait_line(QProcess &p, const QByteArray &end, int timeout_ms, QByteArray *out)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeout_ms) {
        p.waitForReadyRead(5);
        *out += p.readAllStandardOutput();
        if (out->endsWith(end))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

QByteArray local_request(const QString &path, const QJsonObject &request)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    socket.flush();
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForReadyRead(20);
        reply += socket.readAll();
    }
    return reply + socket.readAll();
}

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Idle figures of a running process; the start time is the caller's.
void take_idle(qint64 pid, int idle_seconds, figures *f)
{
    QThread::sleep(2);
    f->rss_mb = rss_mb(pid);
    f->shared_objects = shared_objects(pid, &f->codecs_mapped);
    f->rss_files = rss_files(pid);
    const double cpu0 = cpu_seconds(pid);
    const auto threads0 = thread_samples(pid);
    QElapsedTimer t;
    t.start();
    QThread::sleep(unsigned(idle_seconds));
    const double cpu1 = cpu_seconds(pid);
    const auto threads1 = thread_samples(pid);
    const double seconds = t.nsecsElapsed() / 1e9;
    f->cpu_percent = 100.0 * (cpu1 - cpu0) / seconds;
    qint64 run_ns = 0;
    qint64 switches = 0;
    for (auto it = threads1.begin(); it != threads1.end(); ++it) {
        // A thread that started during the window counts from zero.
        const thread_sample before = threads0.value(it.key());
        run_ns += it->run_ns - before.run_ns;
        switches += it->switches - before.switches;
        f->thread_wakeups[it->name] += (it->switches - before.switches) / seconds;
        f->thread_run_us[it->name] += (it->run_ns - before.run_ns) / 1e3 / seconds;
    }
    f->run_percent = 100.0 * (run_ns / 1e9) / seconds;
    f->wakeups_per_s = switches / seconds;
    f->ok = f->rss_mb > 0 && cpu0 >= 0 && cpu1 >= 0;
}

QProcessEnvironment environment(const QString &display, const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", dir);
    env.insert("TMPDIR", dir + "/tmp");
    return env;
}

figures run_bare(const QString &display, int idle_seconds)
{
    figures f;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("tmp");
    QProcess p;
    p.setProcessEnvironment(environment(display, dir.path()));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(LUMI_BARE_WINDOW), QStringList());
    if (!wait_line(p, "ready\n", 20000, &out)) {
        std::fprintf(stderr, "bare window: no ready line\n");
        stop(p);
        return f;
    }
    f.start_ms = t.nsecsElapsed() / 1e6;
    f.start_cpu_ms = 1000 * cpu_seconds(p.processId());
    take_idle(p.processId(), idle_seconds, &f);
    stop(p);
    return f;
}

// The client as installed: the program and its decoder module in bin/ of a
// folder of its own (its log and settings go there), the TLS pair in
// resource/ssl/.
figures run_client(const QString &display, const QString &from, int idle_seconds)
{
    figures f;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    QDir(dir.path()).mkpath("tmp");
    const QString program = dir.path() + "/bin/LumiscopeClient";
    QFile::copy(from + "/LumiscopeClient", program);
    QFile::copy(from + "/libZ7_PlaySDK.so", dir.path() + "/bin/libZ7_PlaySDK.so");
    // The install's TLS pair, so that the wss server listens as it does there
    // (made once for the staged folder, as the tests make it).
    const QString staged = QString(LUMI_STAGED_BIN_DIR) + "/../resource";
    QProcess::execute(QStringLiteral(LUMI_SOURCE_DIR "/scripts/make-tls-cert.sh"), {staged});
    QDir(dir.path()).mkpath("resource/ssl");
    for (const char *name : {"self.crt", "self.key"})
        QFile::copy(staged + "/ssl/" + name, dir.path() + "/resource/ssl/" + name);

    QProcess p;
    p.setProcessEnvironment(environment(display, dir.path()));
    p.setStandardErrorFile(QProcess::nullDevice());
    QByteArray out;
    QElapsedTimer t;
    t.start();
    p.start(program, {QString(R"({"Browser":0,"Title":"%1"})").arg(kTitle)});
    if (!wait_line(p, "}\n", 20000, &out)) {
        std::fprintf(stderr, "client: no ready report: %s\n", out.constData());
        stop(p);
        return f;
    }
    f.start_ms = t.nsecsElapsed() / 1e6;
    f.start_cpu_ms = 1000 * cpu_seconds(p.processId());
    const QJsonObject report = QJsonDocument::fromJson(out).object();
    if (report.value("WssPort").toInt() <= 0) {
        std::fprintf(stderr, "client: the wss server does not listen: %s\n", out.constData());
        stop(p);
        return f;
    }
    const QString socket = dir.path() + "/tmp/" + report.value("LocalServerName").toString();
    // Logged in to a recorder that is not there (port 1 of the private
    // loopback), window shown: a page that opened no video yet.
    const QJsonObject login{{"Command", 3},
                            {"Data", QJsonObject{{"UserName", "admin"},
                                                 {"Password", "secret"},
                                                 {"DeviceIp", "127.0.0.1"},
                                                 {"HttpPort", 1}}}};
    if (local_request(socket, login).isEmpty() ||
        local_request(socket, {{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}})
            .isEmpty()) {
        std::fprintf(stderr, "client: no reply on %s\n", qPrintable(socket));
        stop(p);
        return f;
    }
    take_idle(p.processId(), idle_seconds, &f);
    stop(p);
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void print_pair(const char *what, const std::vector<double> &ratios, const char *unit)
{
    std::printf("%-22s min %.3f%s  median %.3f%s\n", what,
                ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()), unit,
                median(ratios), unit);
}

} // namespace

int main(int argc, char *argv[])
{
    bench_ns::enter_or_warn("bench_client_startup");
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int idle_seconds = 10;
    // Another build's program folder, to compare builds.
    QString client_dir = LUMI_STAGED_BIN_DIR;
    bool detail = false;
    for (int i = 1; i < argc; ++i) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(argv[i], "--rss-detail")) {
            detail = true;
        } else if (value && !std::strcmp(argv[i], "--rounds")) {
            rounds = std::max(1, std::atoi(value));
            ++i;
        } else if (value && !std::strcmp(argv[i], "--idle-seconds")) {
            idle_seconds = std::clamp(std::atoi(value), 1, 20);
            ++i;
        } else if (value && !std::strcmp(argv[i], "--client-dir")) {
            client_dir = QString::fromLocal8Bit(value);
            ++i;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    test_support::x_server x;
    if (!x.ok()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    browser.setProcessEnvironment(env);
    browser.start(LUMI_FAKE_BROWSER,
                  {"--class", "Chrome_WidgetWin_1", "--title", kTitle, "--geometry",
                   "800x600+100+80", "--child-class", "Chrome_RenderWidgetHostHWND"});
    QByteArray out;
    if (!wait_line(browser, "\n", 10000, &out) || !out.startsWith("ready")) {
        std::fprintf(stderr, "fake browser did not start: %s\n", out.constData());
        stop(browser);
        return 1;
    }

    std::vector<double> start_ratio, start_cpu_ratio, rss_ratio, so_more, cpu_bare, cpu_client;
    std::vector<double> runtime_bare, runtime_client, wake_bare, wake_client;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        const figures b = run_bare(x.display(), idle_seconds);
        const figures c = run_client(x.display(), client_dir, idle_seconds);
        if (!b.ok || !c.ok) {
            failed = true;
            break;
        }
        std::printf("round %d: start %.1f / %.1f ms (%.2fx), CPU %.0f / %.0f ms (%.2fx)  idle RSS "
                    "%.1f / %.1f MB (%.2fx)  "
                    "shared objects %d / %d (+%d, libavcodec %s)  idle CPU %.2f / %.2f %% "
                    "(run time %.3f / %.3f %%, wake-ups %.0f / %.0f per s)\n",
                    r + 1, c.start_ms, b.start_ms, c.start_ms / b.start_ms, c.start_cpu_ms,
                    b.start_cpu_ms, c.start_cpu_ms / b.start_cpu_ms, c.rss_mb, b.rss_mb,
                    c.rss_mb / b.rss_mb, c.shared_objects, b.shared_objects,
                    c.shared_objects - b.shared_objects, c.codecs_mapped ? "mapped" : "not mapped",
                    c.cpu_percent, b.cpu_percent, c.run_percent, b.run_percent, c.wakeups_per_s,
                    b.wakeups_per_s);
        if (r == 0 && detail) {
            print_rss_gap(c.rss_files, b.rss_files);
            print_wakeups("client", c);
            print_wakeups("bare window", b);
        }
        std::fflush(stdout);
        start_ratio.push_back(c.start_ms / b.start_ms);
        start_cpu_ratio.push_back(c.start_cpu_ms / b.start_cpu_ms);
        rss_ratio.push_back(c.rss_mb / b.rss_mb);
        so_more.push_back(c.shared_objects - b.shared_objects);
        cpu_bare.push_back(b.cpu_percent);
        cpu_client.push_back(c.cpu_percent);
        runtime_bare.push_back(b.run_percent);
        runtime_client.push_back(c.run_percent);
        wake_bare.push_back(b.wakeups_per_s);
        wake_client.push_back(c.wakeups_per_s);
    }
    std::printf("client / bare window over %zu rounds (idle window %d s):\n", start_ratio.size(),
                idle_seconds);
    print_pair("start", start_ratio, "x");
    print_pair("start, CPU time", start_cpu_ratio, "x");
    print_pair("idle RSS", rss_ratio, "x");
    print_pair("more shared objects", so_more, "");
    print_pair("idle CPU, client", cpu_client, " %");
    print_pair("idle CPU, bare window", cpu_bare, " %");
    print_pair("idle run time, client", runtime_client, " %");
    print_pair("idle run time, bare", runtime_bare, " %");
    print_pair("wake-ups/s, client", wake_client, "");
    print_pair("wake-ups/s, bare", wake_bare, "");
    stop(browser);
    return failed ? 1 : 0;
}
