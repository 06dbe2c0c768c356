// However a client ends, its local socket file goes with it, and a client
// start clears what killed ones left; seen on real clients bound to the fake
// browser on an X server of the test's own.
#include "shell_support.h"

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using namespace shell_test;

namespace {

enum class ending {
    quit_command,
    browser_closed,
    idle_after_logout,
    signal,
};

struct ending_case
{
    const char *name;
    ending how;
    int signal;      // for ending::signal
    bool clean_exit; // ends with code 0, not by the signal
    int timeout_ms;  // until the process has ended
};

inline void PrintTo(const ending_case &row, std::ostream *os)
{
    *os << row.name;
}

// Whatever the client left in its temporary folder.
QStringList leftovers(const client_process &client)
{
    return QDir(client.tmp_dir())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

class ClientEndsBy : public ::testing::TestWithParam<ending_case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no X server";
        browser = std::make_unique<fake_browser>(x.display(), "Chrome_WidgetWin_1", "End page",
                                                 "Chrome_RenderWidgetHostHWND");
        ASSERT_TRUE(browser->ok());
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"End page"})"}));
        ASSERT_FALSE(client.wait_report().isEmpty()) << client.log().constData();
        ASSERT_TRUE(QFile::exists(client.socket_path())) << client.socket_path().toStdString();
    }

    xvfb x;
    std::unique_ptr<fake_browser> browser;
    client_process client;
};

} // namespace

TEST_P(ClientEndsBy, TakesItsSocketFileWithIt)
{
    const ending_case &row = GetParam();
    switch (row.how) {
    case ending::quit_command:
        client.local_request(R"({"Command":2})");
        break;
    case ending::browser_closed:
        browser.reset();
        break;
    case ending::idle_after_logout:
        ASSERT_EQ(parse_object(client.local_request(QJsonDocument(login_request()).toJson()))
                      .value("Result")
                      .toInt(-9),
                  0);
        client.local_request(R"({"Command":4})");
        break;
    case ending::signal:
#ifdef LUMI_SANITIZE_THREAD
        // ThreadSanitizer's runtime takes SIGSEGV and SIGABRT as raised by
        // the thread they land on, and aborts when that is a thread it has
        // not yet attached or has already let go (one starting or ending).
        // The main thread, where the kernel puts a process's signal first,
        // is attached for the whole run.
        ASSERT_EQ(syscall(SYS_tgkill, pid_t(client.pid()), pid_t(client.pid()), row.signal), 0);
#else
        ASSERT_EQ(kill(pid_t(client.pid()), row.signal), 0);
#endif
        break;
    }
    ASSERT_TRUE(client.wait_finished(row.timeout_ms)) << "still running";
    if (row.clean_exit) {
        EXPECT_FALSE(client.crashed());
        EXPECT_EQ(client.exit_code(), 0);
    }
    EXPECT_FALSE(QFile::exists(client.socket_path()));
    EXPECT_EQ(leftovers(client), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ClientEndsBy,
    ::testing::Values(ending_case{"QuitCommand", ending::quit_command, 0, true, 10000},
                      ending_case{"BrowserClosed", ending::browser_closed, 0, true, 10000},
                      // The user-action watch expires after 30 s without a request.
                      ending_case{"IdleAfterLogout", ending::idle_after_logout, 0, true, 45000},
                      ending_case{"Terminate", ending::signal, SIGTERM, true, 10000},
                      ending_case{"Interrupt", ending::signal, SIGINT, true, 10000},
                      ending_case{"HangUp", ending::signal, SIGHUP, true, 10000},
                      ending_case{"SegmentationFault", ending::signal, SIGSEGV, false, 10000},
                      ending_case{"Abort", ending::signal, SIGABRT, false, 10000}),
    [](const ::testing::TestParamInfo<ending_case> &info) { return std::string(info.param.name); });

TEST(ClientEndsByParent, GoneParentTakesTheSocketFileWithIt)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Orphan page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());
    client_process client;
    const QString out = client.dir() + "/report";
    // A shell starts the client, waits for its ready report and ends.
    const QString script =
        QString("'%1' '%2' > '%3' 2>/dev/null & echo $!; "
                "i=0; while ! grep -q WssPort '%3' && [ $i -lt 100 ]; do "
                "sleep 0.1; i=$((i+1)); done")
            .arg(client.program(), R"({"Browser":0,"Title":"Orphan page"})", out);
    QProcess shell;
    shell.setProcessEnvironment(client.environment(x.display()));
    shell.start("/bin/sh", {"-c", script});
    ASSERT_TRUE(shell.waitForFinished(20000));
    const pid_t pid = pid_t(shell.readAllStandardOutput().trimmed().toLong());
    ASSERT_GT(pid, 0);
    client.set_report(parse_object(test_support::read_file(out)));
    ASSERT_FALSE(client.server_name().isEmpty()) << test_support::read_file(out).constData();

    // An orphan is reaped by whoever adopts it; a zombie counts as ended.
    const auto ended = [pid] {
        const QByteArray stat = test_support::read_file(QString("/proc/%1/stat").arg(pid));
        const int paren = stat.lastIndexOf(')');
        return stat.isEmpty() || (paren > 0 && stat.mid(paren + 2, 1) == "Z");
    };
    const bool done = test_support::wait_until(ended, 10000);
    if (!done)
        kill(pid, SIGKILL);
    ASSERT_TRUE(done) << client.log().constData();
    EXPECT_TRUE(client.log_contains("Parent process quit, exit program"));
    EXPECT_FALSE(QFile::exists(client.socket_path()));
    EXPECT_EQ(leftovers(client), QStringList());
}

namespace {

enum class entry_kind {
    stale_socket,     // bound, then its owner went: nobody listens
    listening_socket, // its owner still listens
    plain_file,
};

struct temp_entry
{
    const char *name;
    entry_kind kind;
    bool aged; // made a minute ago, not just now
    bool kept;
};

// Makes the entry in dir; a listening socket's descriptor stays open in fd.
bool make_entry(const QString &dir, const temp_entry &e, int *fd)
{
    const QByteArray path = QFile::encodeName(dir + "/" + e.name);
    *fd = -1;
    if (e.kind == entry_kind::plain_file) {
        QFile f(QString::fromLocal8Bit(path));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    } else {
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (s < 0 || size_t(path.size()) >= sizeof(addr.sun_path))
            return false;
        memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
        if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
            return false;
        if (e.kind == entry_kind::listening_socket) {
            if (listen(s, 4) != 0)
                return false;
            *fd = s;
        } else {
            close(s);
        }
    }
    if (e.aged) {
        const timeval then[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
        return utimes(path.constData(), then) == 0;
    }
    return true;
}

} // namespace

TEST(ClientStart, RemovesSocketsOfEndedClientsAndKeepsEverythingElse)
{
    xvfb x;
    ASSERT_TRUE(x.ok());
    fake_browser browser(x.display(), "Chrome_WidgetWin_1", "Stale page",
                         "Chrome_RenderWidgetHostHWND");
    ASSERT_TRUE(browser.ok());

    // A client killed outside the service leaves its socket behind.
    client_process killed;
    ASSERT_TRUE(killed.start(x.display(), {R"({"Browser":0,"Title":"Stale page"})"}));
    ASSERT_FALSE(killed.wait_report().isEmpty()) << killed.log().constData();
    ASSERT_EQ(kill(pid_t(killed.pid()), SIGKILL), 0);
    ASSERT_TRUE(killed.wait_finished(10000));
    ASSERT_TRUE(QFile::exists(killed.socket_path()));

    client_process next;
    ASSERT_TRUE(QDir().mkpath(next.tmp_dir()));
    const QString killedName = next.tmp_dir() + "/" + killed.server_name();
    ASSERT_TRUE(QFile::rename(killed.socket_path(), killedName));
    const timeval then[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimes(QFile::encodeName(killedName).constData(), then), 0);

    const temp_entry entries[] = {
        {"1234567800000001000000000000000042", entry_kind::stale_socket, true, false},
        {"-123456780000000100000000000000042", entry_kind::stale_socket, true, false},
        {"1234567800000002000000000000000042", entry_kind::stale_socket, false, true},
        {"1234567800000003000000000000000042", entry_kind::listening_socket, true, true},
        {"1234567800000004000000000000000042", entry_kind::plain_file, true, true},
        {"12345678000000050000000042", entry_kind::stale_socket, true, true},
        {"lumi-1234567800000006000000000000000042", entry_kind::stale_socket, true, true},
    };
    std::vector<int> fds;
    for (const temp_entry &e : entries) {
        int fd = -1;
        ASSERT_TRUE(make_entry(next.tmp_dir(), e, &fd)) << e.name;
        if (fd >= 0)
            fds.push_back(fd);
    }

    ASSERT_TRUE(next.start(x.display(), {R"({"Browser":0,"Title":"Stale page"})"}));
    ASSERT_FALSE(next.wait_report().isEmpty()) << next.log().constData();
    EXPECT_FALSE(QFile::exists(killedName));
    for (const temp_entry &e : entries)
        EXPECT_EQ(QFileInfo::exists(next.tmp_dir() + "/" + e.name), e.kept) << e.name;
    EXPECT_TRUE(QFile::exists(next.socket_path()));
    EXPECT_TRUE(next.log_contains("Removed 3 local sockets left by ended clients."));
    for (int fd : fds)
        close(fd);
}
