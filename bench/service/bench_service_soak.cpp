// A soak of the service as pages use it: three pages (stand-in browser
// windows on an X server of its own) each start a real client through the
// service, log in to the stand-in recorder program and show a live view of
// several channels; each page then asks the service every second (Command 0
// and the keep-alive, Command 5) for the whole run, and part-way a burst of
// connections (half with a request whose answer is never read, half silent)
// is held open for a while. Counts the 503 answers (the goal is none) and
// the clients that ended, and runs in a network namespace of its own (the
// service's ports are fixed):
//   build/bench/bench_service_soak [--seconds N] [--pages N] [--split N]
//                                  [--burst N] [--burst-at S] [--burst-hold S]
#include "../bench_netns.h"
#include "service_fixture.h"

#include <support/test_support.h>
#include <support/x_server.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// By default three pages show nine channels each for 600 s, and the 2000 connections open at 300 s
// and close at 310 s.
struct options
{
    int seconds = 600;
    int pages = 3;
    int split = 9;
    int burst = 2000;
    int burstAt = -1; // -1: half-way
    int burstHold = 10;
};

// Every option takes a number of 0 or more. An unknown name, a missing value or a negative one
// ends the parse with false, and *o may then be partly filled.
bool parse(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (i + 1 >= argc)
            return false;
        bool ok = false;
        const int v = QByteArray(argv[++i]).toInt(&ok);
        if (!ok || v < 0)
            return false;
        if (a == "--seconds")
            o->seconds = v;
        else if (a == "--pages")
            o->pages = std::max(1, std::min(v, 8));
        else if (a == "--split")
            o->split = v;
        else if (a == "--burst")
            o->burst = v;
        else if (a == "--burst-at")
            o->burstAt = v;
        else if (a == "--burst-hold")
            o->burstHold = v;
        else
            return false;
    }
    // Resolved after the loop because it depends on the final --seconds, wherever that stood on
    // the command line: 601 gives 300.
    if (o->burstAt < 0)
        o->burstAt = o->seconds / 2;
    return true;
}

// A stand-in browser window with the page's title.
class fake_page_window
{
public:
    // Starts the window's process and waits for its first line of output; ready() is true only if
    // that output begins with "ready ".
    fake_page_window(const QString &display, const QString &title, int x)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(LUMI_TOOLS_BUILD_DIR) + "/fake-browser",
                        {"--class", "Chrome_WidgetWin_1", "--title", title + " - Chromium",
                         "--geometry", QString("800x600+%1+40").arg(x), "--child-class",
                         "Chrome_RenderWidgetHostHWND"});
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray out;
        // Output can arrive in pieces, so it is gathered until a newline. A process that exits
        // early ends the wait at once instead of using up the 10 s.
        test_support::wait_until(
            [&] {
                m_process.waitForReadyRead(50);
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000);
        m_ready = out.startsWith("ready ");
    }
    ~fake_page_window()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// Shared by the page threads, so updates are made under the lock. A request falls into at most one
// of the failure counts; a 200 with "Result" 0 shows only in requests.
struct tally
{
    std::mutex lock;
    long requests = 0;
    long unavailable = 0; // 503
    long otherStatus = 0; // neither 200 nor 503
    long noAnswer = 0;
    long failedResult = 0; // 200 with "Result" other than 0
    qint64 slowestMs = 0;
    std::map<int, long> slowBuckets; // answers over 1 s, by whole seconds
};

// "HTTP/1.1 503 Service Unavailable" gives 503; a line without a second word, or with one that is
// not a number, gives 0.
int statusOf(const raw_response &r)
{
    const QList<QByteArray> parts = r.statusLine.split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// One request of a page; the answer's "Result", or -9 when there was none.
int pageRequest(const QJsonObject &request, tally *t)
{
    QElapsedTimer clock;
    clock.start();
    const raw_response r =
        http_request(10021, "POST", "/playcontrol", QJsonDocument(request).toJson());
    // Taken before the JSON is parsed and the lock is awaited, so neither counts as the service's
    // time.
    const qint64 ms = clock.elapsed();
    const int status = r.ok ? statusOf(r) : 0;
    int result = -9;
    // A body that is not a JSON object, or has no "Result", also ends up as -9 and counts as a
    // failed result.
    if (status == 200)
        result = QJsonDocument::fromJson(r.body).object().value("Result").toInt(-9);
    std::lock_guard<std::mutex> g(t->lock);
    ++t->requests;
    t->slowestMs = std::max(t->slowestMs, ms);
    // An answer after 2350 ms goes into bucket 2, printed later as "2-3 s".
    if (ms >= 1000)
        ++t->slowBuckets[int(ms / 1000)];
    if (!r.ok)
        ++t->noAnswer;
    else if (status == 503)
        ++t->unavailable;
    else if (status != 200)
        ++t->otherStatus;
    else if (result != 0)
        ++t->failedResult;
    return result;
}

// A blocking connect to the service's port on loopback. The caller owns the descriptor; on failure
// nothing stays open and the result is -1.
int openConnection()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(10021);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Bytes the process wrote so far (to its sockets and files): the stand-in's
// video.
qint64 writtenBytes(qint64 pid)
{
    // "wchar:" is a running total since the process started, so only the difference of two
    // readings says anything about a rate. The result is -1 when the line cannot be found.
    const QByteArray io = test_support::read_file(QString("/proc/%1/io").arg(pid));
    for (const QByteArray &line : io.split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Raises the soft limit as far as the hard limit allows and never lowers it. Under a low hard
// limit the burst simply ends up smaller, because opening stops at the first failure.
void raiseFileLimit(int wanted)
{
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < rlim_t(wanted)) {
        r.rlim_cur = std::min<rlim_t>(r.rlim_max, rlim_t(wanted));
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Done first, because the sockets and child processes made below belong to the network
    // namespace the process is in at that time.
    bench_ns::enter_or_warn("bench_service_soak");
    options opt;
    if (!parse(argc, argv, &opt)) {
        std::fprintf(stderr, "usage: bench_service_soak [--seconds N] [--pages N] [--split N] "
                             "[--burst N] [--burst-at S] [--burst-hold S]\n");
        return 2;
    }
    // Each burst connection holds a descriptor in this process; the extra 1024 leave room for
    // pipes, logs and the pages' own requests. Processes started later inherit the limit.
    raiseFileLimit(opt.burst + 1024);
    // A runtime folder of its own: the shared one holds every service's
    // instance lock.
    QTemporaryDir runtime;
    // Set before any child process starts, so that they inherit it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    // Declared before the windows and the service, so it is destroyed after the programs that draw
    // on it.
    test_support::x_server x("1920x1080x24");
    if (!x.ok()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    std::vector<std::unique_ptr<fake_page_window>> windows;
    for (int i = 0; i < opt.pages; ++i) {
        // The title has to agree with the "Title" sent in Command 1 below. The windows start at x
        // = 20, 80, 140 and so on, so each has its own position.
        windows.emplace_back(
            new fake_page_window(x.display(), QString("Soak page %1").arg(i), 20 + 60 * i));
        if (!windows.back()->ready()) {
            std::fprintf(stderr, "no stand-in browser window\n");
            return 1;
        }
    }

    QTemporaryDir recorderDir;
    QProcess recorder;
    // Files rather than pipes: the wait below can reread the whole output, and nobody has to drain
    // it during the run.
    recorder.setStandardOutputFile(recorderDir.filePath("recorder.out"));
    recorder.setStandardErrorFile(recorderDir.filePath("recorder.err"));
    // Both ports are passed as 0, and the ones really in use are read back from the output.
    recorder.start(LUMI_RECORDER_PROGRAM,
                   {"--port", "0", "--channels", "16", "--media-dir", LUMI_RECORDER_MEDIA_DIR,
                    "--api-port=0", "--api-channels=16"});
    int flinkPort = 0;
    int apiPort = 0;
    static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
    static const QRegularExpression apiLine(R"(recorder api port (\d+))");
    // The two lines may appear in either order. A port not yet found is 0, so the wait goes on
    // until one reading of the file has both.
    if (!recorder.waitForStarted(10000) ||
        !test_support::wait_until(
            [&] {
                const QString out = QString::fromUtf8(
                    test_support::read_file(recorderDir.filePath("recorder.out")));
                const auto f = flinkLine.match(out);
                const auto a = apiLine.match(out);
                flinkPort = f.hasMatch() ? f.captured(1).toInt() : 0;
                apiPort = a.hasMatch() ? a.captured(1).toInt() : 0;
                return flinkPort && apiPort;
            },
            10000)) {
        std::fprintf(stderr, "the stand-in recorder did not start\n");
        return 1;
    }

    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    // The environment has to be complete before startAndWait, since a process gets it when it
    // starts.
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    if (!install.valid() || !install.startAndWait()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }

    // Each page's client, started and showing its live view.
    tally setup;
    // ids, pids and, later, endedAt share one index, the page's number.
    std::vector<QString> ids;
    std::vector<qint64> pids;
    for (int i = 0; i < opt.pages; ++i) {
        // The ClientId in this answer names the client in every later request of the page, so a
        // page without one ends the program.
        const QJsonObject started = install.command(
            {{"Command", 1},
             {"Data", QJsonObject{{"Browser", 0}, {"Title", QString("Soak page %1").arg(i)}}}});
        const QString id = started.value("Data").toObject().value("ClientId").toString();
        if (started.value("Result").toInt(-9) != 0 || id.isEmpty()) {
            std::fprintf(stderr, "page %d: no client: %s\n", i,
                         QJsonDocument(started).toJson(QJsonDocument::Compact).constData());
            return 1;
        }
        ids.push_back(id);
        // The client's process: the service's child that was not there before.
        qint64 pid = 0;
        // Pages are started one at a time and each new pid is recorded before the next page
        // begins, so the one unknown child belongs to this page.
        test_support::wait_until(
            [&] {
                for (qint64 p : client_pids(install.process()->processId()))
                    if (std::find(pids.begin(), pids.end(), p) == pids.end())
                        pid = p;
                return pid != 0;
            },
            10000);
        if (!pid) {
            std::fprintf(stderr, "page %d: no client process\n", i);
            return 1;
        }
        pids.push_back(pid);
        const QJsonObject login{
            {"UserName", "admin"}, {"Password", "admin"},    {"DeviceIp", "127.0.0.1"},
            {"HttpPort", apiPort}, {"FlinkPort", flinkPort}, {"ChnNum", 16},
            {"LiveNum", 16}};
        // A braced list is evaluated from left to right, so the requests go out in the order
        // written: log in (3), then 302, 301, 100 and 200. The rectangle in 302 starts 10 pixels
        // right of and 20 below the position given to the page's window, and its 640x360 fit
        // inside the 800x600.
        const int steps[] = {
            pageRequest({{"Command", 3}, {"ClientId", id}, {"Data", login}}, &setup),
            pageRequest(
                {{"Command", 302},
                 {"ClientId", id},
                 {"Data", QJsonObject{{"X", 30 + 60 * i}, {"Y", 60}, {"W", 640}, {"H", 360}}}},
                &setup),
            pageRequest(
                {{"Command", 301}, {"ClientId", id}, {"Data", QJsonObject{{"Visible", true}}}},
                &setup),
            pageRequest(
                {{"Command", 100}, {"Module", 0}, {"ClientId", id}, {"Data", QJsonObject{}}},
                &setup),
            pageRequest({{"Command", 200},
                         {"Module", 0},
                         {"ClientId", id},
                         {"Data", QJsonObject{{"SplitNum", opt.split}}}},
                        &setup)};
        // A failed step is reported but does not stop the run, and it does not affect the exit
        // status.
        for (int r : steps)
            if (r != 0)
                std::fprintf(stderr, "page %d: a start step answered %d\n", i, r);
    }
    std::printf("%d pages, %d channels each, %d s; burst of %d at %d s for %d s\n", opt.pages,
                opt.split, opt.seconds, opt.burst, opt.burstAt, opt.burstHold);
    std::fflush(stdout);

    // The pages' requests, every second each.
    tally pages;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < opt.pages; ++i) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, i] {
            QElapsedTimer clock;
            clock.start();
            for (qint64 tick = 1; !stop; ++tick) {
                pageRequest({{"Command", 0}}, &pages);
                pageRequest({{"Command", 5}, {"ClientId", ids[size_t(i)]}}, &pages);
                // Ticks are measured from the thread's start, so delays do not add up. If the
                // third pair is done at 2400 ms the thread sleeps 600 ms; if it is done at 3200 ms
                // the next pair follows at once.
                const qint64 wait = tick * 1000 - clock.elapsed();
                if (wait > 0)
                    QThread::msleep(static_cast<unsigned long>(wait));
            }
        });
    }

    QElapsedTimer run;
    run.start();
    std::vector<int> burst;
    qint64 burstOpenMs = -1;
    qint64 afterBurstMs = -1;
    bool burstDone = false;
    // -1 while the client is alive, otherwise the second at which its end was noticed.
    std::vector<qint64> endedAt(size_t(opt.pages), -1);
    qint64 lastMark = 0;
    qint64 lastWritten = writtenBytes(recorder.processId());
    // Negative means no rate measured yet; a run that reaches no minute mark prints this -1 at the
    // end.
    double minKiBPerSecond = -1;
    // The body is 15 bytes, its newline included, to agree with Content-Length.
    const QByteArray request = "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Length: 15\r\n\r\n{\"Command\": 0}\n";
    while (run.elapsed() < qint64(opt.seconds) * 1000) {
        const qint64 s = run.elapsed() / 1000;
        // A client whose end is already noted is skipped, so each end is printed once.
        for (size_t i = 0; i < pids.size(); ++i)
            if (endedAt[i] < 0 && !process_alive(pids[i])) {
                endedAt[i] = s;
                std::printf("client of page %zu ended at %lld s\n", i, static_cast<long long>(s));
                std::fflush(stdout);
            }
        // While connections are held burst is not empty, and after they close burstDone is set, so
        // a second burst does not follow.
        if (burst.empty() && !burstDone && s >= opt.burstAt) {
            QElapsedTimer b;
            b.start();
            for (int i = 0; i < opt.burst; ++i) {
                // Opening stops at the first failure, and the line printed below gives the number
                // reached. Connections 0, 2, 4 and so on send the request, the others stay silent;
                // all of them remain open.
                const int fd = openConnection();
                if (fd < 0)
                    break;
                burst.push_back(fd);
                if (i % 2 == 0)
                    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            }
            burstOpenMs = b.elapsed();
            // A tally of its own keeps this probe out of the pages' figures. It holds a single
            // request, so the three counts add up to 1 for a refusal and to 0 for a 200, whatever
            // its "Result".
            tally after;
            QElapsedTimer a;
            a.start();
            pageRequest({{"Command", 0}}, &after);
            afterBurstMs = a.elapsed();
            std::printf("burst: %zu connections opened in %lld ms; next answer %lld ms (%s)\n",
                        burst.size(), static_cast<long long>(burstOpenMs),
                        static_cast<long long>(afterBurstMs),
                        after.requests == after.unavailable + after.noAnswer + after.otherStatus
                            ? "refused"
                            : "answered");
            std::fflush(stdout);
        }
        if (!burst.empty() && s >= opt.burstAt + opt.burstHold) {
            for (int fd : burst)
                ::close(fd);
            burst.clear();
            burstDone = true;
        }
        // 61,440,000 bytes in 60 s are 1000 KiB/s. Opening the burst can hold up this loop past a
        // minute mark; the next mark then covers more time, which is why the divisor is s -
        // lastMark and not 60.
        if (s % 60 == 0 && s > 0) {
            const qint64 written = writtenBytes(recorder.processId());
            const double perSecond = double(written - lastWritten) / 1024.0 / double(s - lastMark);
            lastWritten = written;
            lastMark = s;
            if (minKiBPerSecond < 0 || perSecond < minKiBPerSecond)
                minKiBPerSecond = perSecond;
            // The page threads are still adding to these counts.
            std::lock_guard<std::mutex> g(pages.lock);
            std::printf("%lld s: %ld requests, %ld x 503, slowest %lld ms; the recorder sent "
                        "%.0f KiB/s\n",
                        static_cast<long long>(s), pages.requests, pages.unavailable,
                        static_cast<long long>(pages.slowestMs), perSecond);
            std::fflush(stdout);
        }
        // Sleeps to the next whole second of the run: at 12,340 ms that is 660 ms. Time spent in
        // the body therefore does not shift the later checks.
        QThread::msleep(1000 - run.elapsed() % 1000);
    }
    // A thread sees this only after its current pair of requests and its sleep, so the join can
    // take a moment. Once all have joined, pages is read without the lock.
    stop = true;
    for (std::thread &t : threads)
        t.join();
    // Still open if the run ended before the hold time was over.
    for (int fd : burst)
        ::close(fd);

    int ended = 0;
    // Looks once more, for a client that ended after the loop's last check. This has to come
    // before the Command 2 requests below, so that clients ended on purpose are not counted.
    for (size_t i = 0; i < pids.size(); ++i)
        if (endedAt[i] >= 0 || !process_alive(pids[i]))
            ++ended;
    const QString log = install.log();
    // Printed as a hint to why clients ended; it does not decide the exit status.
    const int expired = log.count("Check user action expire");
    std::printf("page requests: %ld, 503 answers: %ld, other statuses: %ld, no answer: %ld, "
                "Result not 0: %ld, slowest %lld ms\n",
                pages.requests, pages.unavailable, pages.otherStatus, pages.noAnswer,
                pages.failedResult, static_cast<long long>(pages.slowestMs));
    for (const auto &b : pages.slowBuckets)
        std::printf("  answers taking %d-%d s: %ld\n", b.first, b.first + 1, b.second);
    std::printf("start steps: %ld requests, %ld x 503, Result not 0: %ld\n", setup.requests,
                setup.unavailable, setup.failedResult);
    std::printf("clients ended: %d of %d (\"Check user action expire\" logged %d times)\n", ended,
                opt.pages, expired);
    std::printf("after the burst: %lld ms\n", static_cast<long long>(afterBurstMs));
    std::printf("the recorder's video, slowest minute: %.0f KiB/s\n", minKiBPerSecond);

    // Sent while the service is still running, and only after all figures have been taken.
    for (const QString &id : ids)
        install.command({{"Command", 2}, {"ClientId", id}});
    recorder.kill();
    recorder.waitForFinished(5000);
    // Only a 503 to a page's regular request or a client that ended makes the run fail. Slow
    // answers, other statuses and the start steps are just printed.
    return pages.unavailable == 0 && ended == 0 ? 0 : 1;
}
