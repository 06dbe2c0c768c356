// Clients whose X server goes away under their live view end in order: exit
// code 0, no crash dump, their socket files gone and a log that ends in a
// whole line. Real clients bound to the fake browser on an X server of the
// test's own, playing the stand-in recorder's live streams.
#include "shell_support.h"

#include <support/test_support.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include <signal.h>

using namespace shell_test;

namespace {

// The fixture brings up an X server, the recorder, a fake browser window and several clients, in
// that order, since each later part needs the display, and waits for each client's report. The
// test then logs every client in to the recorder's ports, starts the live views, signals the X
// server and checks what each client leaves behind. Server, browser and clients are held by
// pointer, so teardown can drop them in reverse order and the test can drop the server early.
constexpr int kClients = 3;

struct loss_case
{
    const char *name;
    int signal;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
inline void PrintTo(const loss_case &row, std::ostream *os)
{
    *os << row.name;
}

// The X server's own leftovers once it was killed: its lock file and socket.
void remove_server_files(const QString &display, qint64 pid)
{
    // Drops the leading colon: ":99" gives "99", hence the lock file /tmp/.X99-lock and the socket
    // X99.
    const QString number = display.mid(1);
    const QString lock = "/tmp/.X" + number + "-lock";
    // The lock file holds its server's pid as padded text. Another server may have taken the
    // number since, and its files must stay; text that is no number converts to 0 and does not
    // match either.
    if (test_support::read_file(lock).trimmed().toLongLong() != pid)
        return;
    QFile::remove("/tmp/.X11-unix/X" + number);
    QFile::remove(lock);
}

class ClientDisplayLoss : public ::testing::TestWithParam<loss_case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x->ok()) << "no X server";
        startRecorder();
        // A fatal assertion in a helper returns from that helper only, so the caller has to check
        // for it before going on.
        ASSERT_FALSE(HasFatalFailure());
        browser = std::make_unique<fake_browser>(x->display(), "Chrome_WidgetWin_1",
                                                 "Live page - Chromium",
                                                 "Chrome_RenderWidgetHostHWND", "900x700+0+0");
        ASSERT_TRUE(browser->ok());
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<client_process>());
            client_process &c = *clients.back();
            ASSERT_TRUE(c.start(x->display(), {R"({"Browser":0,"Title":"Live page"})"}));
            ASSERT_FALSE(c.wait_report().isEmpty()) << c.log().constData();
        }
    }

    void TearDown() override
    {
        // The logs are read through the client objects, so they are printed before the objects are
        // cleared.
        if (HasFailure())
            for (const auto &c : clients)
                std::cerr << c->log().right(3000).toStdString() << "\n";
        clients.clear();
        browser.reset();
        x.reset();
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
    }

    void startRecorder()
    {
        // With both channels merged, the two port lines are found whichever stream they are
        // written to.
        recorder.setProcessChannelMode(QProcess::MergedChannels);
        recorder.start(test_support::program_path("lumi_recorder"),
                       {"--port", "0", "--channels", "4", "--media-dir", SHELL_TEST_MEDIA_DIR});
        ASSERT_TRUE(recorder.waitForStarted(10000));
        static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
        static const QRegularExpression apiLine(R"(recorder api port (\d+))");
        QByteArray out;
        ASSERT_TRUE(pump_until(
            [&] {
                recorder.waitForReadyRead(20);
                // Output is gathered over all reads, as the two lines may come in different ones;
                // the ports are stored only once both have matched.
                out += recorder.readAll();
                const auto f = flinkLine.match(QString::fromUtf8(out));
                const auto a = apiLine.match(QString::fromUtf8(out));
                if (!f.hasMatch() || !a.hasMatch())
                    return false;
                flinkPort = f.captured(1).toInt();
                apiPort = a.captured(1).toInt();
                return true;
            },
            10000))
            << out.toStdString();
    }

    static QJsonObject ask(client_process &c, const QJsonObject &request)
    {
        return parse_object(c.local_request(QJsonDocument(request).toJson()));
    }

    // Logged in to the stand-in's 4 channels, shown, the live view started.
    void startLive(client_process &c)
    {
        const QJsonObject login{{"UserName", "admin"},
                                {"Password", "admin"},
                                {"DeviceIp", "127.0.0.1"},
                                {"FlinkPort", flinkPort},
                                {"HttpPort", apiPort},
                                {"ChnNum", 4},
                                {"LiveNum", 4}};
        // A reply without a numeric Result reads as -9, so a failed request cannot pass for the
        // success value 0.
        ASSERT_EQ(ask(c, {{"Command", 3}, {"Data", login}}).value("Result").toInt(-9), 0);
        QJsonArray channels;
        // One entry per channel, matching the 4 given to the recorder and in the login.
        for (int i = 0; i < 4; ++i)
            channels.append(
                QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
        ask(c, {{"Command", 210}, {"Data", QJsonObject{{"ChnList", channels}}}});
        ask(c,
            {{"Command", 302}, {"Data", QJsonObject{{"X", 0}, {"Y", 0}, {"W", 640}, {"H", 360}}}});
        ask(c, {{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
        ASSERT_EQ(ask(c, {{"Command", 100}, {"Module", 0}}).value("Result").toInt(-9), 0);
    }

    // Declared first and so destroyed last, after the browser and the clients that use its
    // display.
    std::unique_ptr<xvfb> x = std::make_unique<xvfb>(QStringLiteral("1024x768x24"));
    QProcess recorder;
    int flinkPort = 0;
    int apiPort = 0;
    std::unique_ptr<fake_browser> browser;
    std::vector<std::unique_ptr<client_process>> clients;
};

} // namespace

TEST_P(ClientDisplayLoss, EndsEveryClientInOrder)
{
    const loss_case &row = GetParam();
    for (const auto &c : clients) {
        startLive(*c);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Waiting only after every client was told to start has all the live views running together
    // when the server goes.
    for (const auto &c : clients)
        ASSERT_TRUE(pump_until([&] { return c->log_contains("]:Live start."); }, 10000))
            << c->log().right(3000).toStdString();
    // Frames reach the tiles for a while.
    QThread::msleep(2000);

    // Both values are needed after the server object is gone, so they are copied now.
    const QString display = x->display();
    const qint64 server = x->pid();
    ASSERT_EQ(kill(pid_t(server), row.signal), 0);

    // Matches one line already cut at its line feed, which is why the carriage return must still
    // stand at its end. No field may contain a line break, so two lines run together do not match.
    static const QRegularExpression wholeLine(
        R"(^\[C\]\[\d{8}-\d{6}\]\[(Debug|Info|Warning|Critical)\]\[[^\]\r\n]*\]\[\d+\]:[^\r\n]*\r$)");
    for (size_t i = 0; i < clients.size(); ++i) {
        client_process &c = *clients[i];
        SCOPED_TRACE("client " + std::to_string(i));
        ASSERT_TRUE(c.wait_finished(15000)) << "still running";
        EXPECT_FALSE(c.crashed());
        EXPECT_EQ(c.exit_code(), 0);
        EXPECT_FALSE(QFile::exists(c.socket_path()));
        EXPECT_EQ(QDir(c.dir() + "/bin/log").entryList({"*.dmp"}, QDir::Files), QStringList());
        const QByteArray log = c.log();
        // The fake browser lives on the same display, so a client may notice either loss first;
        // both messages are accepted.
        EXPECT_TRUE(log.contains("]:X server closed, exit!\r\n") ||
                    log.contains("]:Browser closed, exit!\r\n"));
        EXPECT_TRUE(log.contains("]:Process end, exit code 0.\r\n"));
        EXPECT_TRUE(log.endsWith("\r\n"));
        // Splitting "a\r\nb\r\n" at line feeds gives "a\r", "b\r" and an empty piece, so the last
        // whole line is the one before the end. The size check keeps that index valid.
        const QList<QByteArray> lines = log.split('\n');
        ASSERT_GE(lines.size(), 2);
        const QByteArray last = lines[lines.size() - 2];
        EXPECT_LT(last.size(), 1024) << last.left(200).toStdString();
        EXPECT_TRUE(wholeLine.match(QString::fromUtf8(last)).hasMatch())
            << last.left(200).toStdString();
        EXPECT_EQ(log.indexOf('\0'), -1);
    }
    x.reset();
    // SIGKILL cannot be caught, so the server had no chance to remove its own files; after SIGTERM
    // it does that itself.
    if (row.signal == SIGKILL)
        remove_server_files(display, server);
}

INSTANTIATE_TEST_SUITE_P(Signals, ClientDisplayLoss,
                         ::testing::Values(loss_case{"Killed", SIGKILL},
                                           loss_case{"Terminated", SIGTERM}),
                         [](const ::testing::TestParamInfo<loss_case> &info) {
                             // The row's name ends the test's name, as in
                             // Signals/ClientDisplayLoss.EndsEveryClientInOrder/Killed, so it must
                             // be unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
