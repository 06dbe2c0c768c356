// The service with the real client program, bound to a stand-in browser
// window on an X server of the test's own.
#include "service_fixture.h"

#include <support/test_support.h>
#include <support/x_server.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include <csignal>
#include <cstdio>

namespace {

using XServer = test_support::x_server;

// Keeps one fake-browser process running for the life of the object, as the window a client binds
// to. The constructor blocks until the helper reports or gives up, so callers check ready() before
// asking for a client. Destroy it before the X server whose display it was given; in the tests it
// is declared after that server, so scope exit gives this order.
class Browser
{
public:
    explicit Browser(const QString &display)
    {
        // setProcessEnvironment replaces the whole environment, so the copy starts from the
        // system's and changes DISPLAY alone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        mProcess.setProcessEnvironment(env);
        mProcess.start(QStringLiteral(LUMI_TOOLS_BUILD_DIR) + "/fake-browser",
                       {"--class", "Chrome_WidgetWin_1", "--title", "Camera page - Chromium",
                        "--geometry", "800x600+100+80", "--child-class",
                        "Chrome_RenderWidgetHostHWND"});
        // A helper that cannot be started leaves mReady false, and the wait for its output is
        // skipped.
        if (!mProcess.waitForStarted(5000))
            return;
        QByteArray out;
        // One read may bring only part of the line, so output is collected until a newline
        // arrives. The process state is checked as well, so a helper that exits at once does not
        // cost the full 10 s. No event loop runs here; waitForReadyRead is what moves the data and
        // the state along.
        test_support::wait_until(
            [&] {
                mProcess.waitForReadyRead(50);
                out += mProcess.readAllStandardOutput();
                return out.contains('\n') || mProcess.state() == QProcess::NotRunning;
            },
            10000);
        // Empty output after a timeout, or any text that does not begin with this word, leaves the
        // object not ready.
        mReady = out.startsWith("ready ");
    }
    ~Browser()
    {
        // The wait after the kill reaps the child before the QProcess member is destroyed, and is
        // bounded so that a stuck helper cannot hang the test.
        mProcess.kill();
        mProcess.waitForFinished(3000);
    }
    bool ready() const { return mReady; }

private:
    QProcess mProcess;
    bool mReady = false;
};

// Takes one client through its whole life: start, a relayed login, stop, and then the same login
// again, which must fail because its id no longer belongs to a client.
TEST(ServiceRealClient, StartsRelaysToAndStopsTheClientProgram)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    // The helper's window is titled "Camera page - Chromium", while the start request below asks
    // for "Camera page", so the match cannot depend on the whole title being equal.
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());

    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    // The variables go in before startAndWait because a process gets its environment when it is
    // launched.
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());

    QJsonObject start{{"Command", 1},
                      {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}};
    const QJsonObject started = install.command(start);
    // The -9 is only the default for a Result that is missing or not a number. It differs from
    // both 0 and -1, so a malformed reply fails checks for success and checks for refusal alike.
    ASSERT_EQ(started.value("Result").toInt(-9), 0)
        << QJsonDocument(started).toJson().toStdString() << install.log().toStdString();
    const QJsonObject report = started.value("Data").toObject();
    const QString id = report.value("ClientId").toString();
    // The login and the stop below are addressed by this id, so the test ends here if it is not 32
    // characters long.
    ASSERT_EQ(id.size(), 32);
    EXPECT_FALSE(report.value("LocalServerName").toString().isEmpty());

    // The login is a command of the client's own shell, relayed as it is.
    QJsonObject login{{"Command", 3},
                      {"ClientId", id},
                      {"Data", QJsonObject{{"UserName", "admin"},
                                           {"Password", "secret"},
                                           {"DeviceIp", "127.0.0.1"},
                                           {"HttpPort", 8080}}}};
    const QJsonObject loggedIn = install.command(login);
    EXPECT_EQ(loggedIn.value("Result").toInt(-9), 0)
        << QJsonDocument(loggedIn).toJson().toStdString();
    EXPECT_EQ(loggedIn.value("ClientId").toString(), id);
    // The login carried this word as its password, so finding it in the log would mean that
    // request data is written out in the clear.
    EXPECT_FALSE(install.log().contains("secret"));

    QJsonObject stop{{"Command", 2}, {"ClientId", id}};
    EXPECT_EQ(install.command(stop).value("Result").toInt(-9), 0);
    // The repeated login comes after the log shows that the process has finished, so its -1
    // describes a client that is gone and not one still ending.
    EXPECT_TRUE(install.waitForLog("processFinished: exitCode"));
    EXPECT_EQ(install.command(login).value("Result").toInt(-9), -1);
}

// Visible X windows of one process.
QSet<QString> visible_windows(const QString &display, qint64 pid)
{
    // Returns a set so that callers can subtract an earlier snapshot and keep just the windows
    // that are new. A process with no visible window gives an empty set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    const test_support::run_result r = test_support::run(
        "xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}, 5000, env);
    QSet<QString> ids;
    // The output ends in a newline, so the split leaves an empty last piece: "12\n34\n" gives
    // "12", "34" and "". Blank pieces are skipped, or every snapshot would hold an empty id.
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.trimmed().isEmpty())
            ids.insert(QString::fromLatin1(line.trimmed()));
    return ids;
}

// Gives each test its own X server and a running service that starts the real client. It opens no
// browser window, because one test depends on there being none; the others create a Browser
// themselves.
class RealClientService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // display and a started service.
        ASSERT_FALSE(x.display().isEmpty()) << "no X server";
        ASSERT_TRUE(install.valid());
        install.setEnv("DISPLAY", x.display());
        install.setEnv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(install.startAndWait());
    }

    QJsonObject start(const QString &title)
    {
        return install.command(
            QJsonObject{{"Command", 1}, {"Data", QJsonObject{{"Browser", 0}, {"Title", title}}}});
    }

    // The command's reply and how long it took.
    QJsonObject timed(const QJsonObject &request, qint64 *ms)
    {
        // The time covers the whole round trip as the page would see it, and the calling thread is
        // blocked until the reply is there. The output is written on every call, so callers can
        // reuse one variable.
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = install.command(request);
        *ms = clock.elapsed();
        return reply;
    }

    // Declared before install so that it is destroyed after it: the service is torn down while the
    // X server still exists.
    XServer x;
    service_install install{QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient"};
};

// A generous bound that tells an answer from a wait behind another page's
// relay (which lasts up to 30 s).
const qint64 kAnswered = 5000;

// A second thread plays the page whose folder request stays open, while the test thread sends the
// other pages' commands. The dialog is left open past the relay's 30 s limit, then cancelled, and
// the client must still be usable.
TEST_F(RealClientService, FolderDialogOpenOnOneClientHoldsUpNoOtherPage)
{
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    const QJsonObject a = start("Camera page");
    ASSERT_EQ(a.value("Result").toInt(-9), 0) << install.log().toStdString();
    const QString idA = a.value("Data").toObject().value("ClientId").toString();
    // Read while the service has a single client, so the one pid found must belong to idA.
    const QList<qint64> children = client_pids(install.process()->processId());
    ASSERT_EQ(children.size(), 1);
    const qint64 pidA = children.first();
    const QJsonObject login{{"Command", 3},
                            {"ClientId", idA},
                            {"Data", QJsonObject{{"UserName", "admin"},
                                                 {"Password", "x"},
                                                 {"DeviceIp", "127.0.0.1"},
                                                 {"HttpPort", 8080}}}};
    ASSERT_EQ(install.command(login).value("Result").toInt(-9), 0);
    const QJsonObject keepAlive{{"Command", 5}, {"ClientId", idA}};
    // Taken before the folder request, so that windows the client already shows are not mistaken
    // for the dialog.
    const QSet<QString> before = visible_windows(x.display(), pidA);

    // The page asks for a folder; the dialog stays open until the test
    // answers it.
    QElapsedTimer dialogClock;
    dialogClock.start();
    QJsonObject chosen;
    // Stays -1 as long as the folder request is open. It is atomic because the test thread reads
    // it while the page thread runs; chosen is a plain object and may be read only after the join.
    std::atomic<qint64> chosenMs{-1};
    std::thread page([&] {
        chosen = install.command(QJsonObject{
            {"Command", 8}, {"ClientId", idA}, {"Data", QJsonObject{{"Directory", "/"}}}});
        chosenMs = dialogClock.elapsed();
    });
    QString dialog;
    const bool opened = test_support::wait_until(
        [&] {
            // The first window missing from the snapshot is taken as the dialog. The id is set
            // anew on each poll, so it is empty again if no new window is left.
            const QSet<QString> now = visible_windows(x.display(), pidA) - before;
            dialog = now.isEmpty() ? QString() : *now.begin();
            return !dialog.isEmpty();
        },
        15000);
    // This does not end the test: returning while the page thread is still joinable would make its
    // destructor terminate the program. The same holds for every check up to the join.
    EXPECT_TRUE(opened) << "no folder dialog";

    qint64 ms = 0;
    EXPECT_EQ(timed(QJsonObject{{"Command", 0}}, &ms).value("Result").toInt(-9), 0);
    EXPECT_LT(ms, kAnswered);
    // The client itself still serves its page meanwhile.
    EXPECT_EQ(timed(keepAlive, &ms).value("Result").toInt(-9), 0);
    EXPECT_LT(ms, kAnswered);

    const QJsonObject b =
        timed(QJsonObject{{"Command", 1},
                          {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}},
              &ms);
    // Starting and stopping a page's client include the client program's own
    // start and end, which a sanitizer slows by many times: what tells an
    // answer from a wait behind the relay is that it came while the folder
    // request was still open.
    EXPECT_EQ(b.value("Result").toInt(-9), 0);
    // A value other than -1 would mean that the folder request had already returned, in which case
    // the start might have been queued behind it.
    EXPECT_EQ(chosenMs.load(), -1) << "the start waited for the folder request, " << ms << " ms";
    EXPECT_EQ(timed(QJsonObject{{"Command", 2},
                                {"ClientId", b.value("Data").toObject().value("ClientId")}},
                    &ms)
                  .value("Result")
                  .toInt(-9),
              0);
    EXPECT_EQ(chosenMs.load(), -1) << "the stop waited for the folder request, " << ms << " ms";

    // The user takes 35 s to answer; the page keeps its client alive.
    while (dialogClock.elapsed() < 35000) {
        EXPECT_EQ(install.command(keepAlive).value("Result").toInt(-9), 0);
        // Sleeps at most 8 s between keep-alives and never past the 35 s mark. With 3 s elapsed it
        // sleeps 8000 ms, with 31 s elapsed 4000 ms. If the keep-alive itself ran past 35 s the
        // difference is negative, and the lower bound turns it into 0, since msleep takes an
        // unsigned value.
        QThread::msleep(qBound<qint64>(0, 35000 - dialogClock.elapsed(), 8000));
    }
    if (opened) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        // The key press goes to whichever window has the focus, so the dialog must have it first;
        // --sync waits until it does.
        test_support::run("xdotool", {"windowfocus", "--sync", dialog}, 5000, env);
        test_support::run("xdotool", {"key", "Escape"}, 5000, env);
        EXPECT_TRUE(test_support::wait_until(
            [&] { return !visible_windows(x.display(), pidA).contains(dialog); }, 10000));
    }
    // From here on chosen can be read without a race.
    page.join();
    // The relay gave up at its 30 s timer and said so; the client lives on.
    EXPECT_EQ(chosen.value("Result").toInt(-9), -1) << QJsonDocument(chosen).toJson().toStdString();
    // The dialog was cancelled only after 35 s, so a -1 could also come from the cancel. The log
    // line checked below ties it to the timer. The clock started before the request was sent, and
    // the bound leaves a second of slack under the 30 s.
    EXPECT_GE(chosenMs.load(), 29000);
    EXPECT_TRUE(process_alive(pidA));
    EXPECT_EQ(install.command(keepAlive).value("Result").toInt(-9), 0);
    EXPECT_TRUE(install.log().contains("read timeout."));
    EXPECT_EQ(
        install.command(QJsonObject{{"Command", 2}, {"ClientId", idA}}).value("Result").toInt(-9),
        0);
    // Killed by the service, the client leaves no socket file behind.
    const QString socketFile =
        install.root() + "/tmp/" + a.value("Data").toObject().value("LocalServerName").toString();
    // The file may disappear a little after the stop is answered, so its absence is polled for.
    EXPECT_TRUE(test_support::wait_until([&] { return !QFile::exists(socketFile); }, 10000))
        << socketFile.toStdString();
}

// Two pages with a folder dialog open (their relays wait for the user),
// two connections that send nothing and two that trickle their headers: the
// third page's commands are answered and no client ends.
TEST_F(RealClientService, TwoOpenDialogsAndSlowPeersLeaveTheThirdPageServed)
{
    // Three clients are bound to the same browser window. The first two get the dialogs, and
    // ids[2] belongs to the page that must stay served.
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject reply = start("Camera page");
        ASSERT_EQ(reply.value("Result").toInt(-9), 0) << install.log().toStdString();
        ids << reply.value("Data").toObject().value("ClientId").toString();
        const QJsonObject login{{"Command", 3},
                                {"ClientId", ids.last()},
                                {"Data", QJsonObject{{"UserName", "admin"},
                                                     {"Password", "x"},
                                                     {"DeviceIp", "127.0.0.1"},
                                                     {"HttpPort", 8080}}}};
        ASSERT_EQ(install.command(login).value("Result").toInt(-9), 0);
    }
    const QList<qint64> pids = client_pids(install.process()->processId());
    ASSERT_EQ(pids.size(), 3);
    QMap<qint64, QSet<QString>> before;
    // One snapshot per process, because the order of pids need not be that of ids; the dialogs are
    // later found by process.
    for (qint64 pid : pids)
        before[pid] = visible_windows(x.display(), pid);

    std::vector<std::thread> pages;
    for (int i = 0; i < 2; ++i) {
        // The id is copied into the closure, so the thread does not depend on the loop variable.
        // The reply is dropped: the test holds whether the request ends by the cancel or by the
        // relay's timer.
        pages.emplace_back([this, id = ids[i]] {
            install.command(QJsonObject{
                {"Command", 8}, {"ClientId", id}, {"Data", QJsonObject{{"Directory", "/"}}}});
        });
    }
    // Which processes show a dialog: the two clients the pages asked.
    QMap<qint64, QString> dialogs;
    const bool opened = test_support::wait_until(
        [&] {
            // Finds are kept from one poll to the next, so the two dialogs need not appear at the
            // same moment. Keying by pid counts a client once even if it shows several new
            // windows.
            for (qint64 pid : pids) {
                const QSet<QString> now = visible_windows(x.display(), pid) - before[pid];
                if (!now.isEmpty())
                    dialogs[pid] = *now.begin();
            }
            return dialogs.size() == 2;
        },
        15000);
    EXPECT_TRUE(opened) << "dialogs open: " << dialogs.size();

    // Connections 0 and 1 never send a byte; 2 and 3 begin a request below and never finish it.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost("127.0.0.1", 10021);
        ASSERT_TRUE(slow.back()->waitForConnected(5000));
    }
    for (int i = 2; i < 4; ++i) {
        // The header line is left open and no blank line follows, so the server cannot take the
        // request as complete. Each round below adds one more byte to the same header value.
        slow[size_t(i)]->write("POST /playcontrol HTTP/1.1\r\nX-Slow: ");
        // Without an event loop the written bytes could stay in the socket's buffer; flush hands
        // them to the system.
        slow[size_t(i)]->flush();
    }

    // Printed and recorded but held to no limit, so a slow machine does not fail the test; the
    // Result values decide it.
    qint64 worst = 0;
    for (int round = 0; round < 5; ++round) {
        qint64 ms = 0;
        EXPECT_EQ(timed(QJsonObject{{"Command", 0}}, &ms).value("Result").toInt(-9), 0);
        worst = qMax(worst, ms);
        EXPECT_EQ(
            timed(QJsonObject{{"Command", 5}, {"ClientId", ids[2]}}, &ms).value("Result").toInt(-9),
            0);
        worst = qMax(worst, ms);
        for (int i = 2; i < 4; ++i) {
            slow[size_t(i)]->write("x");
            slow[size_t(i)]->flush();
        }
    }
    std::printf("third page beside 2 open dialogs, 2 silent and 2 trickling connections: "
                "slowest Command 0/5 %lld ms\n",
                static_cast<long long>(worst));
    RecordProperty("third_page_worst_ms", int(worst));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    // The dialogs are answered one after another because they share one keyboard focus.
    for (auto it = dialogs.cbegin(); it != dialogs.cend(); ++it) {
        test_support::run("xdotool", {"windowfocus", "--sync", it.value()}, 5000, env);
        test_support::run("xdotool", {"key", "Escape"}, 5000, env);
    }
    for (std::thread &t : pages)
        t.join();
    for (const auto &s : slow)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    for (qint64 pid : pids)
        EXPECT_TRUE(process_alive(pid));
    // A live process is not enough: each client, including the two that had a dialog, must still
    // answer under its own id.
    for (const QString &id : ids)
        EXPECT_EQ(install.command(QJsonObject{{"Command", 5}, {"ClientId", id}})
                      .value("Result")
                      .toInt(-9),
                  0);
}

// No Browser is created, so no window carries the requested title and the client ends without
// reporting. The service has to notice that end and answer from it. The time limit and the log
// line together show that the failure did not come from waiting out a timer.
TEST_F(RealClientService, StartWithoutAMatchingWindowFailsLongBeforeTheReportTimer)
{
    qint64 ms = 0;
    EXPECT_EQ(timed(QJsonObject{{"Command", 1},
                                {"Data", QJsonObject{{"Browser", 0}, {"Title", "No such page"}}}},
                    &ms)
                  .value("Result")
                  .toInt(-9),
              -1);
    EXPECT_LT(ms, 10000);
    EXPECT_TRUE(install.log().contains("Client process ended before its start-up reply."))
        << install.log().toStdString();
}

// Checks that a client does not outlive a service that had no chance to stop it.
TEST(ServiceRealClient, ClientEndsSoonAfterTheServiceIsKilled)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());
    QJsonObject start{{"Command", 1},
                      {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}};
    ASSERT_EQ(install.command(start).value("Result").toInt(-9), 0);

    const qint64 service = install.process()->processId();
    // The pid is looked up while the service lives, because an orphaned process gets a new parent
    // and can no longer be found through the old one.
    const QList<qint64> children = client_pids(service);
    ASSERT_EQ(children.size(), 1);
    const qint64 client = children.first();
    ASSERT_TRUE(process_alive(client));
    install.kill();
    // The client watches its parent every 100 ms; allow for a loaded machine.
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(client); }, 5000));
}

// Asked to end, the service ends its three clients itself, each one with
// its socket file, instead of leaving them to notice on their next check.
TEST(ServiceRealClient, TerminatedServiceEndsEveryClientAndItsSocket)
{
    // The socket paths and the pids are collected before the signal, since both are obtained from
    // the running service.
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x.display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());
    QStringList sockets;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject reply = install.command(QJsonObject{
            {"Command", 1}, {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}});
        ASSERT_EQ(reply.value("Result").toInt(-9), 0) << install.log().toStdString();
        sockets << install.root() + "/tmp/" +
                       reply.value("Data").toObject().value("LocalServerName").toString();
    }
    const QList<qint64> clients = client_pids(install.process()->processId());
    ASSERT_EQ(clients.size(), 3);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(install.process()->processId()), SIGTERM);
    // Stays -1 in the printed line and the recorded property if some client is still alive after 5
    // s.
    qint64 ended = -1;
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            // One living client is enough to poll again. The time is taken on the first poll that
            // finds all of them gone, so it includes up to one polling interval.
            for (qint64 pid : clients)
                if (process_alive(pid))
                    return false;
            ended = clock.elapsed();
            return true;
        },
        5000));
    std::printf("3 real clients ended %lld ms after SIGTERM to the service\n",
                static_cast<long long>(ended));
    RecordProperty("clients_ended_ms", int(ended));
    EXPECT_TRUE(install.process()->waitForFinished(5000));
    for (const QString &s : sockets)
        EXPECT_FALSE(QFile::exists(s)) << s.toStdString();
    // Each ended in order with code 0, and the service recorded just that;
    // one still running after the grace (a slow machine) is killed, and
    // recorded so. A client that ends on its own as the kill goes out keeps
    // its code 0.
    const QString log = install.log();
    // Three orderly ends give killed 0, clean 3, by_kill 0. One client killed after the grace
    // gives 1, 2, 1. If that client ends by itself just as the kill goes out, the result is 1, 3,
    // 0, which is why by_kill may be less than killed but not more. For a process ended by a
    // signal, Qt on Unix reports the signal number as exit code, here 9, with exit status 1.
    const int killed = log.count("did not end within");
    const int clean = log.count("processFinished: exitCode: 0, exitStatus 0.");
    const int by_kill = log.count("processFinished: exitCode: 9, exitStatus 1.");
    EXPECT_EQ(log.count("processFinished:"), 3) << log.toStdString();
    EXPECT_EQ(clean + by_kill, 3) << log.toStdString();
    EXPECT_LE(by_kill, killed) << log.toStdString();
    // Qt reports an error for a process that crashed or was killed, so there must be as many error
    // lines as killed clients and none for an orderly end.
    EXPECT_EQ(log.count("processError"), by_kill) << log.toStdString();
}

// A client whose X server died ends, and its socket file goes with it (the
// client removes it on its ordered ending; the service would too).
TEST(ServiceRealClient, ClientWhoseXServerDiedLeavesNoSocketFile)
{
    // Both are held by pointer so that the test can destroy them itself at its end, the browser
    // before the display it was given.
    auto x = std::make_unique<XServer>();
    ASSERT_FALSE(x->display().isEmpty()) << "no X server";
    auto browser = std::make_unique<Browser>(x->display());
    ASSERT_TRUE(browser->ready());
    service_install install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient");
    ASSERT_TRUE(install.valid());
    install.setEnv("DISPLAY", x->display());
    install.setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install.startAndWait());
    const QJsonObject reply = install.command(QJsonObject{
        {"Command", 1}, {"Data", QJsonObject{{"Browser", 0}, {"Title", "Camera page"}}}});
    ASSERT_EQ(reply.value("Result").toInt(-9), 0) << install.log().toStdString();
    const QString socketFile = install.root() + "/tmp/" +
                               reply.value("Data").toObject().value("LocalServerName").toString();
    // Without this check the later wait for the file to vanish would also pass if it had never
    // existed.
    ASSERT_TRUE(QFile::exists(socketFile)) << socketFile.toStdString();
    const QList<qint64> clients = client_pids(install.process()->processId());
    ASSERT_EQ(clients.size(), 1);
    ::kill(pid_t(x->pid()), SIGKILL);
    EXPECT_TRUE(test_support::wait_until([&] { return !process_alive(clients.first()); }, 10000));
    EXPECT_TRUE(test_support::wait_until([&] { return !QFile::exists(socketFile); }, 10000))
        << socketFile.toStdString();
    // The loss of the X server may end the client but not the service.
    EXPECT_EQ(install.process()->state(), QProcess::Running);
    browser.reset();
    x.reset();
}

// One case of where a start request names its origin: in the HTTP header, in the page's own data,
// in both or in neither. A null pointer leaves that part out of the request altogether, which is
// not the same as sending it empty.
struct origin_start_row
{
    const char *name;
    const char *header; // the start request's Origin header; nullptr: none
    const char *data;   // an "Origin" the page puts in its own data; nullptr: none
    bool page_taken;    // whether a WebSocket of http://page.example is taken
};

// GoogleTest finds this by argument type and prints the row's name in its messages; otherwise it
// would print the struct's raw bytes.
inline void PrintTo(const origin_start_row &row, std::ostream *os)
{
    *os << row.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StartOrigin : public RealClientService, public ::testing::WithParamInterface<origin_start_row>
{
};

// Whether a WebSocket handshake with this Origin (none when empty) is taken.
bool ws_taken(int port, const QString &origin)
{
    // Before the socket: its destructor still signals the end.
    bool ended = false;
    QWebSocket socket(origin);
    // A refused handshake may show up as a disconnect or as an error, so either one ends the wait
    // below.
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { ended = true; });
    QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     [&](QAbstractSocket::SocketError) { ended = true; });
    socket.open(QUrl(QString("ws://127.0.0.1:%1/").arg(port)));
    QElapsedTimer clock;
    clock.start();
    // QWebSocket reports ConnectedState only once the handshake is accepted, not when the TCP
    // connection is made. A peer that neither accepts nor refuses within 10 s counts as not taken.
    while (socket.state() != QAbstractSocket::ConnectedState && !ended && clock.elapsed() < 10000) {
        // The test runs no event loop of its own, so the socket makes progress only while events
        // are processed here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Sends the start as raw HTTP so that the Origin header is under the row's control, then tries
// WebSockets of several origins on the port the client reports.
TEST_P(StartOrigin, ClientTakesWebSocketsOfTheStartingPageAlone)
{
    Browser browser(x.display());
    ASSERT_TRUE(browser.ready());
    QJsonObject data{{"Browser", 0}, {"Title", "Camera page"}};
    if (GetParam().data)
        data["Origin"] = GetParam().data;
    const QByteArray body = QJsonDocument(QJsonObject{{"Command", 1}, {"Data", data}}).toJson();
    QByteArray request = "POST /playcontrol HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (GetParam().header)
        request += QByteArray("Origin: ") + GetParam().header + "\r\n";
    // The length is counted in bytes of the encoded body, which is why the body is built before
    // the headers.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // A body that is not JSON gives an empty object, so it fails on the next line with -9.
    const QJsonObject started = QJsonDocument::fromJson(send_raw(10021, request).body).object();
    ASSERT_EQ(started.value("Result").toInt(-9), 0) << install.log().toStdString();
    const int port = started.value("Data").toObject().value("WsPort").toInt();
    ASSERT_GT(port, 0);

    // Only this result depends on the row. The three refusals after it hold for every row, so a
    // start from a "null" origin does not open the port to other "null" pages, and a handshake
    // without an origin is refused as well.
    EXPECT_EQ(ws_taken(port, "http://page.example"), GetParam().page_taken);
    EXPECT_FALSE(ws_taken(port, "http://evil.example"));
    EXPECT_FALSE(ws_taken(port, "null"));
    EXPECT_FALSE(ws_taken(port, QString()));
    // The service's own relay needs no origin.
    const QString id = started.value("Data").toObject().value("ClientId").toString();
    EXPECT_EQ(
        install.command(QJsonObject{{"Command", 5}, {"ClientId", id}}).value("Result").toInt(-9),
        0);
}

// The second row sends different origins in header and data, and the header's must win. The third
// names the origin in the data alone, which must not admit the page.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartOrigin,
    ::testing::Values(origin_start_row{"HeaderOrigin", "http://page.example", nullptr, true},
                      origin_start_row{"OriginInDataIsNotTaken", "http://page.example",
                                       "http://evil.example", true},
                      origin_start_row{"NoHeaderDataOriginIgnored", nullptr, "http://page.example",
                                       false},
                      origin_start_row{"NullHeader", "null", nullptr, false}),
    [](const ::testing::TestParamInfo<origin_start_row> &info) {
        // The row name becomes part of the test's name, so it must be unique and made of
        // characters GoogleTest accepts there, without spaces or dashes.
        return std::string(info.param.name);
    });

} // namespace
