// End to end, as a new user sees it: Chromium under an X server of the
// test's own opens a page that starts a client through the service, logs in
// to the stand-in recorder (a program of its own, stream and API side) and
// starts the live view; the rest goes through the service, and what shows is
// read back from grabs of the root window.
#include "live_fixture.h"
#include "service_fixture.h"

#include <client/video/SplitConfig.h>

#include <support/test_support.h>
#include <support/x_server.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

using namespace live_test;

namespace {

QProcessEnvironment displayEnv(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    return env;
}

// The client's window on the display, absolute.
QRect clientWindow(const QString &display)
{
    const auto r = test_support::run("xwininfo", {"-root", "-tree"}, 10000, displayEnv(display));
    static const QRegularExpression geometry(
        R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    QRect best;
    for (const QByteArray &raw : r.out.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.contains("\"LumiscopeClient\")"))
            continue;
        const auto m = geometry.match(line);
        if (!m.hasMatch())
            continue;
        // The largest: the toolbar is a window of the program too.
        const QRect r(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                      m.captured(2).toInt());
        if (r.width() * r.height() > best.width() * best.height())
            best = r;
    }
    return best;
}

QImage grabRoot(const QString &display)
{
    const auto r =
        test_support::run("import", {"-window", "root", "png:-"}, 20000, displayEnv(display));
    return QImage::fromData(r.out, "PNG");
}

// The channel codes of the cells of the layout of channels, read from the
// client window's part of a root grab; -1 for a cell without a code.
std::vector<int> cellCodes(const QImage &window, const std::vector<int> &channels)
{
    const SplitConfig layout = buildSplitConfig(channels);
    std::vector<int> codes;
    const double cw = double(window.width()) / layout.grid.width();
    const double ch = double(window.height()) / layout.grid.height();
    for (const SplitCell &cell : layout.wnds) {
        const QRect r(int(cell.cell.x() * cw) + 2, int(cell.cell.y() * ch) + 2,
                      int(cell.cell.width() * cw) - 4, int(cell.cell.height() * ch) - 4);
        codes.push_back(readBlockCode(window.copy(r)).chn);
    }
    return codes;
}

std::vector<int> channelRange(int first, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + i);
    return out;
}

class LiveEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chromium = QStandardPaths::findExecutable("chromium");
        if (chromium.isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
            GTEST_SKIP() << "no chromium or imagemagick";
        ASSERT_TRUE(x.ok());
        recorder.setProcessChannelMode(QProcess::MergedChannels);
        recorder.start(test_support::program_path("lumi_recorder"),
                       {"--port", "0", "--channels", "16", "--media-dir", LUMI_RECORDER_MEDIA_DIR,
                        "--api-port=0", "--api-channels=16"});
        ASSERT_TRUE(recorder.waitForStarted(10000));
        static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
        static const QRegularExpression apiLine(R"(recorder api port (\d+))");
        ASSERT_TRUE(waitEvents(
            [&] {
                recorderOut += recorder.readAll();
                const auto f = flinkLine.match(QString::fromUtf8(recorderOut));
                const auto a = apiLine.match(QString::fromUtf8(recorderOut));
                if (f.hasMatch() && a.hasMatch()) {
                    flinkPort = f.captured(1).toInt();
                    apiPort = a.captured(1).toInt();
                    return true;
                }
                return false;
            },
            10000))
            << recorderOut.toStdString();

        install.reset(
            new service_install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient"));
        ASSERT_TRUE(install->valid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMI_LIVE_FIXTURES) + "/e2e_live.html",
                                install->webDir() + "/e2e_live.html"));
        install->setEnv("DISPLAY", x.display());
        install->setEnv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(install->startAndWait());

        browser.setProcessEnvironment(displayEnv(x.display()));
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.setStandardErrorFile(QProcess::nullDevice());
        browser.start(chromium,
                      {"--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--window-position=20,20", "--window-size=1100,800",
                       "--user-data-dir=" + profile.path(),
                       QString("http://127.0.0.1:10021/e2e_live.html?flink=%1&http=%2")
                           .arg(flinkPort)
                           .arg(apiPort)});
        ASSERT_TRUE(browser.waitForStarted(10000));
        static const QRegularExpression done(R"(done-([0-9A-F]{32})-(-?\d+))");
        QRegularExpressionMatch m;
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                m = done.match(install->log());
                return m.hasMatch();
            },
            40000))
            << install->log().toStdString();
        ASSERT_EQ(m.captured(2), "0");
        clientId = m.captured(1);
        ASSERT_TRUE(test_support::wait_until(
            [&] { return clientWindow(x.display()).width() == 960; }, 10000));
    }

    void TearDown() override
    {
        if (install && HasFailure()) {
            // The client's own log tells why.
            for (const QFileInfo &f :
                 QDir(install->binDir() + "/log").entryInfoList({"C*.log"}, QDir::Files)) {
                const QByteArray text = test_support::read_file(f.filePath());
                std::cerr << f.fileName().toStdString() << ":\n"
                          << text.right(6000).toStdString() << "\n";
            }
        }
        if (install && !clientId.isEmpty())
            install->command(QJsonObject{{"Command", 2}, {"ClientId", clientId}});
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(5000);
        }
        install.reset();
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
        test_support::run("chmod", {"-R", "u+w", profile.path()});
    }

    QJsonObject live(int code, const QJsonObject &data = {})
    {
        return install->command(
            QJsonObject{{"Command", code}, {"Module", 0}, {"ClientId", clientId}, {"Data", data}});
    }

    QImage window()
    {
        const QRect r = clientWindow(x.display());
        return grabRoot(x.display()).copy(r);
    }

    // Waits until every cell of the layout shows its channel's code.
    bool showsChannels(const std::vector<int> &channels, int timeout_ms = 20000)
    {
        QElapsedTimer sinceKeepAlive;
        sinceKeepAlive.start();
        return test_support::wait_until(
            [&] {
                // The page keeps its client alive.
                if (sinceKeepAlive.elapsed() > 5000) {
                    install->command(QJsonObject{{"Command", 5}, {"ClientId", clientId}});
                    sinceKeepAlive.restart();
                }
                lastCodes = cellCodes(window(), channels);
                return lastCodes == channels;
            },
            timeout_ms);
    }

    QString chromium;
    test_support::x_server x;
    QProcess recorder;
    QByteArray recorderOut;
    int flinkPort = 0;
    int apiPort = 0;
    std::unique_ptr<service_install> install;
    QTemporaryDir profile;
    QProcess browser;
    QString clientId;
    std::vector<int> lastCodes;
};

std::string codesText(const std::vector<int> &codes)
{
    std::string s;
    for (int c : codes)
        s += std::to_string(c) + " ";
    return s;
}

} // namespace

TEST_F(LiveEndToEnd, PageStartsTheLiveViewAndTheServiceDrivesIt)
{
    ASSERT_TRUE(showsChannels(channelRange(0, 16))) << codesText(lastCodes);

    struct
    {
        int splitNum;
        std::vector<int> channels;
    } layouts[] = {{4, channelRange(0, 4)},
                   {6, channelRange(0, 6)},
                   {9, channelRange(0, 9)},
                   {1, {0}},
                   {36, {0}}}; // refused: the layout stays
    for (const auto &l : layouts) {
        EXPECT_EQ(live(200, {{"SplitNum", l.splitNum}}).value("Result").toInt(-9), 0);
        EXPECT_TRUE(showsChannels(l.channels)) << l.splitNum << ": " << codesText(lastCodes);
    }

    live(200, {{"SplitNum", 4}});
    live(201);
    EXPECT_TRUE(showsChannels(channelRange(4, 4))) << codesText(lastCodes);
    live(202);
    live(202);
    EXPECT_TRUE(showsChannels(channelRange(12, 4))) << codesText(lastCodes);
    live(201);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    // The labels go; the pictures stay (the labels themselves are checked
    // on the offscreen platform: the clips' red bars look alike).
    EXPECT_EQ(live(209, {{"Visible", false}}).value("Result").toInt(-9), 0);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    // A double click on the second tile shows it alone, another one brings
    // the four back.
    const QRect w = clientWindow(x.display());
    const QString px = QString::number(w.x() + w.width() * 3 / 4);
    const QString py = QString::number(w.y() + w.height() / 4);
    const QProcessEnvironment env = displayEnv(x.display());
    test_support::run("xdotool", {"mousemove", px, py}, 10000, env);
    QThread::msleep(500);
    test_support::run("xdotool", {"click", "--repeat", "2", "--delay", "100", "1"}, 10000, env);
    EXPECT_TRUE(showsChannels({1}))
        << codesText(lastCodes) << " four: " << codesText(cellCodes(window(), channelRange(0, 4)));
    QThread::msleep(500);
    test_support::run("xdotool", {"click", "--repeat", "2", "--delay", "100", "1"}, 10000, env);
    EXPECT_TRUE(showsChannels(channelRange(0, 4))) << codesText(lastCodes);

    EXPECT_EQ(live(101).value("Result").toInt(-9), 0);
}
