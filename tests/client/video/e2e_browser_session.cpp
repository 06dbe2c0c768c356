#include "e2e_browser_session.h"

#include "e2e_desktop.h"

#include <support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <iostream>

using namespace e2e_test;

void browser_session_test::SetUp()
{
    chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP() << "no chromium or imagemagick";
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(recorderDir.isValid());
    ASSERT_TRUE(startRecorder(0, 0)) << recorderOutput().toStdString();

    install.reset(new service_install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient"));
    ASSERT_TRUE(install->valid());
    for (const QString &file : QStringList{pageName()} + pageFiles())
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMI_LIVE_FIXTURES) + "/" + file,
                                install->webDir() + "/" + file))
            << file.toStdString();
    install->setEnv("DISPLAY", x.display());
    install->setEnv("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(install->startAndWait());

    browser.setProcessEnvironment(displayEnv(x.display()));
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    QString query = QString("flink=%1&http=%2").arg(flinkPort).arg(apiPort);
    if (!pageQuery().isEmpty())
        query += "&" + pageQuery();
    browser.start(chromium, {"--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update",
                             "--disable-sync", "--window-position=20,20", "--window-size=1100,800",
                             "--user-data-dir=" + profile.path(),
                             QString("http://127.0.0.1:10021/%1?%2").arg(pageName(), query)});
    ASSERT_TRUE(browser.waitForStarted(10000));
    static const QRegularExpression done(R"(done-([0-9A-F]{32})-(-?\d+))");
    QRegularExpressionMatch m;
    // On a loaded two-core machine the browser alone took 35 s to ask for
    // the page; the page is done once it logged in and started the view.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            m = done.match(install->log());
            return m.hasMatch();
        },
        120000))
        << install->log().toStdString();
    clientId = m.captured(1);
    pageResult = m.captured(2).toInt();
    lastKeepAlive = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(
        test_support::wait_until([&] { return clientWindow(x.display()).width() == 960; }, 10000));
}

void browser_session_test::TearDown()
{
    if (install && HasFailure()) {
        // The client's own log tells why.
        for (const QFileInfo &f :
             QDir(install->binDir() + "/log").entryInfoList({"C*.log"}, QDir::Files)) {
            const QByteArray text = test_support::read_file(f.filePath());
            // Its warnings from the start, then its last lines.
            std::cerr << f.fileName().toStdString() << " warnings:\n";
            for (const QByteArray &line : text.split('\n'))
                if (line.contains("][Warning][") || line.contains("][Critical]["))
                    std::cerr << line.toStdString() << "\n";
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

QJsonObject browser_session_test::command(int code, int module, const QJsonObject &data)
{
    lastKeepAlive = QDateTime::currentMSecsSinceEpoch();
    return install->command(
        QJsonObject{{"Command", code}, {"Module", module}, {"ClientId", clientId}, {"Data", data}});
}

void browser_session_test::placeWindow(int x, int y, int w, int h)
{
    lastKeepAlive = QDateTime::currentMSecsSinceEpoch();
    install->command(QJsonObject{{"Command", 302},
                                 {"ClientId", clientId},
                                 {"Data", QJsonObject{{"X", x}, {"Y", y}, {"W", w}, {"H", h}}}});
}

QImage browser_session_test::window()
{
    const QRect r = clientWindow(x.display());
    return grabRoot(x.display()).copy(r);
}

void browser_session_test::keepAlive()
{
    // The page keeps its client alive.
    if (QDateTime::currentMSecsSinceEpoch() - lastKeepAlive > 5000) {
        install->command(QJsonObject{{"Command", 5}, {"ClientId", clientId}});
        lastKeepAlive = QDateTime::currentMSecsSinceEpoch();
    }
}

bool browser_session_test::waitAlive(const std::function<bool()> &cond, int timeout_ms)
{
    return test_support::wait_until(
        [&] {
            keepAlive();
            return cond();
        },
        timeout_ms);
}

bool browser_session_test::showsChannels(const std::vector<int> &channels, int timeout_ms)
{
    return waitAlive(
        [&] {
            lastCodes = cellCodes(window(), channels);
            return lastCodes == channels;
        },
        timeout_ms);
}

QByteArray browser_session_test::recorderOutput() const
{
    return test_support::read_file(
        recorderDir.filePath(QString("recorder-%1.out").arg(recorderRuns)));
}

bool browser_session_test::startRecorder(int flink, int api)
{
    ++recorderRuns;
    // A file, not a pipe: a journal the test reads late never holds up the
    // stand-in. Each run writes a file of its own.
    recorder.setStandardOutputFile(
        recorderDir.filePath(QString("recorder-%1.out").arg(recorderRuns)));
    recorder.setStandardErrorFile(
        recorderDir.filePath(QString("recorder-%1.err").arg(recorderRuns)));
    recorder.start(test_support::program_path("lumi_recorder"),
                   QStringList{"--port", QString::number(flink), "--channels", "16", "--media-dir",
                               LUMI_RECORDER_MEDIA_DIR, QString("--api-port=%1").arg(api),
                               "--api-channels=16"} +
                       recorderArgs());
    if (!recorder.waitForStarted(10000))
        return false;
    static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
    static const QRegularExpression apiLine(R"(recorder api port (\d+))");
    return test_support::wait_until(
        [&] {
            const QString out = QString::fromUtf8(recorderOutput());
            const auto f = flinkLine.match(out);
            const auto a = apiLine.match(out);
            if (f.hasMatch() && a.hasMatch()) {
                flinkPort = f.captured(1).toInt();
                apiPort = a.captured(1).toInt();
                return true;
            }
            return false;
        },
        10000);
}

bool browser_session_test::restartRecorder(int down_ms)
{
    // SIGKILL: the stand-in gets no chance to close anything in order.
    recorder.kill();
    if (!recorder.waitForFinished(5000))
        return false;
    waitAlive([] { return false; }, down_ms);
    const int flink = flinkPort;
    const int api = apiPort;
    return startRecorder(flink, api) && flinkPort == flink && apiPort == api;
}
