/*
 * Drives a real Chromium page, an installed service and a recorder process for each test, and
 * judges the result from screen grabs. SetUp starts them in the order they depend on each other
 * and ends with the client id that later commands carry. Tests then send commands and poll through
 * waitAlive, which shares lastKeepAlive with the command helpers so that idle waits still reach
 * the client. TearDown undoes the chain from whatever point SetUp got to.
 */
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

// A skip or a failed assertion ends this method early. GoogleTest then leaves out the test body
// but still calls TearDown, which therefore has to cope with a half-built fixture.
void browser_session_test::SetUp()
{
    chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP() << "no chromium or imagemagick";
    ASSERT_TRUE(x.ok());
    // Must come before the page address is built: the zeros let the system pick ports, and only
    // startRecorder fills in flinkPort and apiPort.
    ASSERT_TRUE(startRecorder(0, 0)) << recorderOutput().toStdString();

    install.reset(new service_install(QStringLiteral(LUMI_STAGED_BIN_DIR) + "/LumiscopeClient"));
    ASSERT_TRUE(install->valid());
    // QFile::copy refuses to overwrite, so a name listed twice, or one the install already has,
    // fails the set-up.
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
    browser.start(chromium,
                  test_support::chromium_quiet_arguments(profile.path()) +
                      QStringList{"--window-position=20,20", "--window-size=1100,800",
                                  QString("http://127.0.0.1:10021/%1?%2").arg(pageName(), query)});
    ASSERT_TRUE(browser.waitForStarted(10000));
    // The client looks for the page's browser window once, when it starts:
    // the page asks for it only once its window is shown under the page's
    // title, which a loaded browser sets well after the page's script runs.
    const QString title = pageTitle();
    ASSERT_FALSE(title.isEmpty());
    ASSERT_TRUE(test_support::wait_until([&] { return browserWindowTitled(title); }, 120000))
        << "no browser window titled " << title.toStdString();
    // The empty file is a signal by its mere presence, so it may appear only after the window
    // search above succeeded.
    QFile ready(install->webDir() + "/e2e_window_ready");
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // The second group takes its own minus sign: a line ending in "-0" gives pageResult 0, one
    // ending in "--1" gives -1.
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
    // An empty rectangle has width 0, so this also waits for the window to appear at all.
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
    // Needs the service still running, so it goes out before install is reset; without an id no
    // client was reported.
    if (install && !clientId.isEmpty())
        install->command(QJsonObject{{"Command", 2}, {"ClientId", clientId}});
    if (browser.state() != QProcess::NotRunning) {
        browser.kill();
        browser.waitForFinished(5000);
    }
    install.reset();
    recorder.kill();
    // QTemporaryDir deletes the profile when the fixture is destroyed, which fails on directories
    // left without write permission.
    test_support::run("chmod", {"-R", "u+w", profile.path()});
}

// Gives an empty string when the page has no title element, which SetUp treats as a failure.
QString browser_session_test::pageTitle() const
{
    static const QRegularExpression title(R"(<title>([^<]+)</title>)");
    const QByteArray page =
        test_support::read_file(QStringLiteral(LUMI_LIVE_FIXTURES) + "/" + pageName());
    return title.match(QString::fromUtf8(page)).captured(1);
}

bool browser_session_test::browserWindowTitled(const QString &title) const
{
    // xdotool reads the name as a regular expression, hence the escaping; it prints the ids of
    // matching windows, so blank output means none.
    const auto r = test_support::run(
        "xdotool", {"search", "--onlyvisible", "--name", QRegularExpression::escape(title)}, 10000,
        displayEnv(x.display()));
    return !r.out.trimmed().isEmpty();
}

QJsonObject browser_session_test::command(int code, int module, const QJsonObject &data)
{
    // Any command counts as a sign of life and puts off the next keep-alive.
    lastKeepAlive = QDateTime::currentMSecsSinceEpoch();
    return install->command(
        QJsonObject{{"Command", code}, {"Module", module}, {"ClientId", clientId}, {"Data", data}});
}

// The parameter x hides the X server member of the same name in this body.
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
            // Kept in a member so that a test can report the last reading after a timeout. For
            // channels {0, 1}, a reading of {0, -1} keeps the wait going.
            lastCodes = cellCodes(window(), channels);
            return lastCodes == channels;
        },
        timeout_ms);
}

QByteArray browser_session_test::recorderOutput() const
{
    return recorder.output();
}

bool browser_session_test::startRecorder(int flink, int api)
{
    if (!recorder.start(flink, api, recorderArgs()))
        return false;
    flinkPort = recorder.flinkPort();
    apiPort = recorder.apiPort();
    return true;
}

bool browser_session_test::restartRecorder(int down_ms)
{
    if (!recorder.kill())
        return false;
    // The condition never holds, so this is a plain pause of down_ms that still sends keep-alives.
    waitAlive([] { return false; }, down_ms);
    // startRecorder overwrites both members, so the old values are saved for the comparison. The
    // open page still has these ports in its address, and a recorder on others would be out of its
    // reach.
    const int flink = flinkPort;
    const int api = apiPort;
    return startRecorder(flink, api) && flinkPort == flink && apiPort == api;
}
