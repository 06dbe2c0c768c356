#pragma once

#include "service_fixture.h"

#include <support/standin_recorder.h>
#include <support/x_server.h>

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// End to end, as a new user sees it: Chromium under an X server of the
// test's own opens a fixture page that starts a client through the service
// and logs in to the stand-in recorder (a program of its own, stream and API
// side, its output in a file); the rest goes through the service, and what
// shows is read back from grabs of the root window.
class browser_session_test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The page in the fixtures folder and what its address carries besides
    // the recorder's ports.
    virtual QString pageName() const = 0;
    virtual QString pageQuery() const { return QString(); }
    // Other files of the fixtures folder the page loads.
    virtual QStringList pageFiles() const { return {}; }
    virtual QStringList recorderArgs() const { return {}; }

    // The page's own title, as its browser window shows it.
    QString pageTitle() const;
    bool browserWindowTitled(const QString &title) const;

    QJsonObject command(int code, int module, const QJsonObject &data = {});
    // Command 302: where the page puts the client's window.
    void placeWindow(int x, int y, int w, int h);
    // The client window's part of a root grab.
    QImage window();
    // Waits until every cell of the layout shows its channel's code.
    bool showsChannels(const std::vector<int> &channels, int timeout_ms = 20000);
    // Waits, keeping the client alive as the page would.
    bool waitAlive(const std::function<bool()> &cond, int timeout_ms);
    void keepAlive();
    // The stand-in's standard output so far (of its latest run).
    QByteArray recorderOutput() const;
    // Starts the stand-in on those ports (0: system-chosen ones).
    bool startRecorder(int flink, int api);
    // Kills the stand-in (SIGKILL), leaves it down for down_ms with the page
    // keeping its client alive, and starts it again on the same ports.
    bool restartRecorder(int down_ms);

    QString chromium;
    test_support::x_server x;
    test_support::standin_recorder recorder{QStringLiteral(LUMI_RECORDER_MEDIA_DIR)};
    int flinkPort = 0;
    int apiPort = 0;
    std::unique_ptr<service_install> install;
    QTemporaryDir profile;
    QProcess browser;
    QString clientId;
    int pageResult = -9;
    std::vector<int> lastCodes;
    qint64 lastKeepAlive = 0;
};
