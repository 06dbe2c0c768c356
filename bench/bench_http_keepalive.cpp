// Requests per second of the service's HTTP front end serving one static
// file from its web folder, beside nginx serving the same file, at 1, 8 and
// 64 connections, with and without keep-alive. Both run from private
// folders, in a network namespace of their own (the service's fixed port
// 10021 is then the namespace's, never the machine's), and are ended
// afterwards:
//   build/bench/bench_http_keepalive   (as root, or with user namespaces)
// The service runs its stored limit of two connection threads; a request
// that finds none free within its queue wait is refused with 503
// ("refused/s"); "dropped/s" counts connections that ended without an
// answer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The size both servers' copies of the file are written with, and the length exchange() demands of
// a 200 answer, so a changed value reaches both sides together.
constexpr int kFileSize = 4096;
constexpr double kRunSeconds = 2.0;

// One server being measured. The port stays 0 until its start function has found it, and the name
// serves both as part of the benchmark's label and as the inner key of gRates.
struct server_under_test
{
    const char *name;
    quint16 port = 0;
};

server_under_test gService{"LumiscopeServer"};
server_under_test gNginx{"nginx"};
// requests/s by "connections/keep-alive" and server name, for the summary.
std::map<std::string, std::map<std::string, double>> gRates;

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports. The socket
// is closed before returning so that the server can bind the port itself; 0 means that no port was
// obtained.
quint16 free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int connect_to(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // As a browser does: no request waits behind an unacknowledged one.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The 503 of a busy server is kept apart from other failures, so that a limit reached by design
// does not show up as dropped connections.
enum class outcome { ok, refused, failed };

// One request and its whole response; *reusable tells whether the
// connection may carry the next one.
outcome exchange(int fd, const std::string &request, bool *reusable)
{
    *reusable = false;
    // MSG_NOSIGNAL matters with keep-alive: the server may have closed the connection since the
    // last answer, and the SIGPIPE would end the whole benchmark instead of failing one request. A
    // partial send also counts as failed.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return outcome::failed;
    std::string in;
    char buf[16384];
    size_t headEnd = std::string::npos;
    long long length = -1;
    bool close = false;
    int status = 0;
    for (;;) {
        // The answer is complete once the head, its four-byte terminator and the body are in. With
        // the terminator found at 150 and a length of 4096, that takes 150 + 4 + 4096 = 4250
        // bytes.
        if (headEnd != std::string::npos && length >= 0 &&
            in.size() >= headEnd + 4 + size_t(length))
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            // A response without a length ends with the connection.
            if (headEnd != std::string::npos && length < 0)
                break;
            return outcome::failed;
        }
        in.append(buf, size_t(n));
        // The search covers everything received so far, not just the newest piece, because the
        // blank line may be split between two recv calls. Once it is found the head is not parsed
        // again.
        if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
            std::string head = in.substr(0, headEnd);
            // Header names are case-insensitive, so the head is lowercased before the searches
            // below, which use lowercase text.
            for (char &c : head)
                c = char(tolower(c));
            // The status follows the nine characters of "http/1.1 ", and atoi stops at the space
            // after the number.
            status = std::atoi(head.c_str() + 9);
            // The leading line break ties the match to the start of a header line. The pattern is
            // 17 characters long, which is the offset used to reach the value; atoll skips the
            // space before the digits.
            const size_t cl = head.find("\r\ncontent-length:");
            if (cl != std::string::npos)
                length = std::atoll(head.c_str() + cl + 17);
            close = head.find("\r\nconnection: close") != std::string::npos;
        }
    }
    *reusable = !close && length >= 0;
    // Tested before the length, so a refusal counts as one whatever body it carries.
    if (status == 503)
        return outcome::refused;
    // The body's bytes are not compared, only the declared length. A 200 without a length still
    // has -1 here, which cannot equal 4096 and therefore counts as failed.
    return status == 200 && size_t(length) == size_t(kFileSize) ? outcome::ok : outcome::failed;
}

// Shared by all client threads of one run, hence the atomics. The totals are read after the
// threads have been joined.
struct tally
{
    std::atomic<long long> ok{0}, refused{0}, dropped{0};
};

// One client: it sends a request, waits for the whole answer and only then sends the next, so the
// number of threads is also the highest number of requests under way. The stop flag is looked at
// between requests, never during one.
void client_loop(quint16 port, bool keepAlive, const std::atomic<bool> &stop, tally &t)
{
    const std::string request = std::string("GET /bench.html HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    int fd = -1;
    while (!stop.load(std::memory_order_relaxed)) {
        // Connecting happens on demand, so without keep-alive every request also pays for a new
        // TCP connection. A failed connect counts as one drop and is tried again at once.
        if (fd < 0 && (fd = connect_to(port)) < 0) {
            ++t.dropped;
            continue;
        }
        bool reusable = false;
        switch (exchange(fd, request, &reusable)) {
        case outcome::ok:
            ++t.ok;
            break;
        case outcome::refused:
            ++t.refused;
            break;
        case outcome::failed:
            ++t.dropped;
            break;
        }
        // After a failure, exchange() leaves reusable false, so a broken connection is replaced
        // even in keep-alive mode.
        if (!keepAlive || !reusable) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
}

// Each iteration is one timed window with fresh counters and threads. The server is passed by
// pointer and its port is read here, when the run begins.
void BM_StaticFile(benchmark::State &state, const server_under_test *server, bool keepAlive)
{
    const int connections = int(state.range(0));
    for (auto _ : state) {
        tally t;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        const auto begin = std::chrono::steady_clock::now();
        // std::thread copies its arguments, so the flag and the tally go in by reference wrapper.
        // Both are locals of this iteration and must outlive the threads, which the joins below
        // ensure.
        for (int i = 0; i < connections; ++i)
            clients.emplace_back(client_loop, server->port, keepAlive, std::cref(stop),
                                 std::ref(t));
        std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
        stop = true;
        for (std::thread &c : clients)
            c.join();
        // The clock is read after the joins, so requests finished after the stop flag was set are
        // matched by the time they took. The divisor is thus the real span, slightly more than
        // kRunSeconds.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        state.counters["requests/s"] = double(t.ok) / seconds;
        state.counters["refused/s"] = double(t.refused) / seconds;
        state.counters["dropped/s"] = double(t.dropped) / seconds;
        // Keys look like "8 keep-alive". A repeated run of the same case overwrites the earlier
        // rate, so the summary shows the last one.
        gRates[std::to_string(connections) + (keepAlive ? " keep-alive" : " close")][server->name] =
            double(t.ok) / seconds;
    }
}

// Tries for about five seconds (200 times 25 ms), and gives up early when the process has ended,
// since nothing would then open the port.
bool wait_for_port(quint16 port, QProcess &p)
{
    for (int i = 0; i < 200 && p.state() != QProcess::NotRunning; ++i) {
        const int fd = connect_to(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(25);
    }
    return false;
}

// The staged service copied into a folder of its own, with its own settings
// and temporary folders; its port is the one its log reports.
bool start_service(const QTemporaryDir &dir, const QByteArray &file, QProcess &p)
{
    QDir root(dir.path());
    for (const char *d : {"bin", "resource", "web", "config", "tmp"})
        root.mkpath(d);
    const QString bin = dir.path() + "/bin/LumiscopeServer";
    if (!QFile::copy(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeServer", bin))
        return false;
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(dir.path() + "/web/bench.html");
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return false;
    // Closing flushes the buffered content to disk before the server can read the file.
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("HOME", dir.path());
    env.insert("TMPDIR", dir.path() + "/tmp");
    p.setProcessEnvironment(env);
    // Nobody reads the child's output here. Left as a pipe, it could fill up and block the service
    // in the middle of a measurement.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(bin, QStringList());
    if (!p.waitForStarted(10000))
        return false;
    // The service takes the first free port from 10021 on.
    for (int i = 0; i < 200 && p.state() == QProcess::Running; ++i) {
        // The log folder sits beside the copied executable, so only this instance's log is found
        // there. It is reread every 25 ms until the port line appears.
        QDir log(dir.path() + "/bin/log");
        for (const QString &name : log.entryList({"S*.log"}, QDir::Files)) {
            QFile lf(log.filePath(name));
            if (!lf.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = lf.readAll();
            const int at = text.indexOf("HttpListener: Listening on port ");
            if (at >= 0) {
                // The searched text is 32 characters long. Six characters are taken after it,
                // enough for a five-digit port and its line end: "10021\n" is trimmed to 10021.
                gService.port = quint16(text.mid(at + 32, 6).trimmed().toUInt());
                return wait_for_port(gService.port, p);
            }
        }
        QThread::msleep(25);
    }
    return false;
}

bool start_nginx(const QTemporaryDir &dir, const QByteArray &file, QProcess &p)
{
    QDir().mkpath(dir.path() + "/html");
    // The workers run as another user: they must reach the file.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dir.path() + "/html", QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther);
    QFile f(dir.path() + "/html/bench.html");
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return false;
    f.close();
    QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    gNginx.port = free_port();
    // "daemon off" keeps nginx as the process QProcess started; otherwise that process would exit
    // and could be neither watched nor stopped. The high keepalive_requests keeps nginx from
    // closing busy connections during a run, and the temp paths keep its working files inside the
    // private folder.
    const QString conf = QString("worker_processes 1;\n"
                                 "daemon off;\n"
                                 "pid %1/nginx.pid;\n"
                                 "error_log %1/error.log;\n"
                                 "events { worker_connections 1024; }\n"
                                 "http {\n"
                                 "  access_log off;\n"
                                 "  keepalive_requests 1000000;\n"
                                 "  client_body_temp_path %1/body;\n"
                                 "  proxy_temp_path %1/proxy;\n"
                                 "  fastcgi_temp_path %1/fastcgi;\n"
                                 "  uwsgi_temp_path %1/uwsgi;\n"
                                 "  scgi_temp_path %1/scgi;\n"
                                 "  server { listen 127.0.0.1:%2; root %1/html; }\n"
                                 "}\n")
                             .arg(dir.path())
                             .arg(gNginx.port);
    QFile c(dir.path() + "/nginx.conf");
    if (!c.open(QIODevice::WriteOnly) || c.write(conf.toUtf8()) < 0)
        return false;
    c.close();
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(dir.path() + "/stderr.txt");
    p.start("/usr/sbin/nginx",
            {"-p", dir.path(), "-e", dir.path() + "/error.log", "-c", dir.path() + "/nginx.conf"});
    return p.waitForStarted(10000) && wait_for_port(gNginx.port, p);
}

// Asks politely first, then kills after five seconds. It does nothing for a process that never
// started, so it can be called after a failed start too.
void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

// Moves the process, before it starts any thread, into a network namespace
// of its own with its loopback up; the servers it starts inherit it.
bool enter_private_network()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        // Without root: a user namespace first (the user maps to root).
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return false;
        auto put = [](const char *path, const std::string &text) {
            FILE *f = fopen(path, "w");
            if (!f)
                return false;
            const bool ok = fputs(text.c_str(), f) >= 0;
            // The text is buffered, so the kernel sees it, and may reject it, only at fclose. That
            // result has to count, and fclose stands first so that it runs even when fputs failed.
            return fclose(f) == 0 && ok;
        };
        // An unprivileged process may write gid_map only after setgroups is denied, so this comes
        // before the maps.
        put("/proc/self/setgroups", "deny");
        // The line reads inner id, outer id, count: for user 1000 it is "0 1000 1", which makes
        // that single user root inside the namespace.
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return false;
    }
    return std::system("ip link set lo up") == 0;
}

int main(int argc, char **argv)
{
    if (!enter_private_network()) {
        fprintf(stderr, "no network namespace of its own (needs root or user namespaces and "
                        "the ip tool): not run, so as not to take the machine's port 10021\n");
        return 1;
    }
    // Created only after the namespace is entered, because unshare with CLONE_NEWUSER fails in a
    // process that has several threads.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QByteArray file(kFileSize, 'x');
    // The folders are declared before the processes, so they are destroyed after them: no server
    // is still running when its folder is removed.
    QTemporaryDir serviceDir, nginxDir;
    QProcess service, nginx;
    if (!start_service(serviceDir, file, service)) {
        fprintf(stderr, "the service did not start\n");
        stop(service);
        return 1;
    }
    const bool haveNginx = start_nginx(nginxDir, file, nginx);
    if (!haveNginx)
        fprintf(stderr, "nginx did not start: measuring the service alone\n");

    for (bool keepAlive : {true, false}) {
        for (const server_under_test *s : {&gService, &gNginx}) {
            if (s == &gNginx && !haveNginx)
                continue;
            const std::string name =
                std::string("StaticFile/") + s->name + (keepAlive ? "/keep-alive" : "/close");
            // One iteration with manual time makes each case a single window of kRunSeconds.
            // Otherwise the library would choose the iteration count itself and repeat the window.
            benchmark::RegisterBenchmark(name.c_str(), BM_StaticFile, s, keepAlive)
                ->Arg(1)
                ->Arg(8)
                ->Arg(64)
                ->ArgName("connections")
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop(service);
    stop(nginx);

    if (haveNginx) {
        printf("\n%-22s %14s %14s %8s\n", "connections", "service req/s", "nginx req/s", "ratio");
        // The map sorts its keys as text, so the rows come in the order 1, 64, 8, each with
        // "close" before "keep-alive".
        for (const auto &row : gRates) {
            // A case left out by a benchmark filter has no entry and is printed as 0; a ratio
            // without an nginx rate is printed as 0 as well.
            const double s = row.second.count(gService.name) ? row.second.at(gService.name) : 0;
            const double n = row.second.count(gNginx.name) ? row.second.at(gNginx.name) : 0;
            printf("%-22s %14.0f %14.0f %8.3f\n", row.first.c_str(), s, n, n > 0 ? s / n : 0.0);
        }
    }
    return 0;
}
