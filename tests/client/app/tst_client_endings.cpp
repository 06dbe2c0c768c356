// However a client ends, its local socket file goes with it, seen on a
// real client bound to the fake browser on an X server of the test's own.
#include "shell_support.h"

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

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
        ASSERT_EQ(kill(pid_t(client.pid()), row.signal), 0);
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
