/*
 * Brings up a private X server, the recorder, a browser window and the client, in that order,
 * since each later step needs a display, a port or a window from an earlier one. openPage then
 * logs in, places the panel and starts its preview through commands to the client. Tests act with
 * xdotool and look at the result with grabRoot, so input and picture both pass through the X
 * server.
 */
#pragma once

// A configuration page end to end, as a new user meets it: the real client
// program bound to a browser window under an X server of the test's own,
// driven over its control channel against the stand-in recorder program.
#include "shell_support.h"

#include <support/test_support.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace panel_test {

class panel_page_e2e : public ::testing::Test
{
protected:
    // The title is kept as a pointer and must outlive the fixture, as a string literal does.
    panel_page_e2e(int moduleType, const char *pageTitle)
        : mModuleType(moduleType), mPageTitle(pageTitle)
    {}

    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no X server";
        env = QProcessEnvironment::systemEnvironment();
        // The tools run by grabRoot and xdotool get this environment, so they work on the test's
        // display and not on the user's.
        env.insert("DISPLAY", x.display());
        startRecorder();
        // The window is up before the client starts, and the client's boot argument carries the
        // same page title.
        browser = std::make_unique<shell_test::fake_browser>(
            x.display(), "Chrome_WidgetWin_1", QString(mPageTitle) + " - Chromium",
            "Chrome_RenderWidgetHostHWND", "900x700+0+0");
        ASSERT_TRUE(browser->ok());
        const QJsonObject boot{{"Browser", 0}, {"Title", mPageTitle}};
        ASSERT_TRUE(client.start(
            x.display(), {QString::fromUtf8(QJsonDocument(boot).toJson(QJsonDocument::Compact))}));
        // An empty report means that the client did not come up. TearDown relies on this to decide
        // whether it can send a command.
        report = client.wait_report();
        ASSERT_FALSE(report.isEmpty()) << client.log().constData();
    }

    void TearDown() override
    {
        // The log is printed before the client is told to end, and only its last 6000 bytes, to
        // keep a failed run readable.
        if (HasFailure())
            std::cerr << client.log().right(6000).toStdString() << "\n";
        if (!report.isEmpty())
            client.local_request(R"({"Command":2})");
        client.wait_finished(5000);
        // The recorder is ended by force. Waiting afterwards keeps the QProcess from being
        // destroyed while its program still runs.
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
    }

    void startRecorder()
    {
        // With both channels merged, the two port lines are found whether they go to standard
        // output or to standard error.
        recorder.setProcessChannelMode(QProcess::MergedChannels);
        // Both ports are 0, so the system picks free ones and test runs side by side do not
        // collide. The real numbers are read from the program's output.
        recorder.start(test_support::program_path("lumi_recorder"),
                       {"--port", "0", "--channels", "4", "--media-dir", PANEL_E2E_MEDIA_DIR,
                        "--api-port=0", "--api-channels=4"});
        ASSERT_TRUE(recorder.waitForStarted(10000));
        static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
        static const QRegularExpression apiLine(R"(recorder api port (\d+))");
        QByteArray out;
        ASSERT_TRUE(shell_test::pump_until(
            [&] {
                recorder.waitForReadyRead(20);
                // The output is collected over all reads, because the two lines can arrive in
                // different pieces. Both patterns are tried on the whole text each time, and the
                // ports are stored only once both match.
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

    QJsonObject ask(const QJsonObject &request)
    {
        return shell_test::parse_object(client.local_request(QJsonDocument(request).toJson()));
    }

    // Addresses the panel's module by adding its type; commands to the client itself, such as the
    // login, go through ask.
    QJsonObject module(int code, const QJsonObject &data = {})
    {
        return ask(QJsonObject{{"Command", code}, {"Module", mModuleType}, {"Data", data}});
    }

    // The page's login as admin to the stand-in's 4 channels with every
    // right, the panel shown at (20, 30) in 640 x 360 and the preview of the
    // page's 1-based channel started.
    void openPage(int channel)
    {
        const QJsonObject login{
            {"UserName", "admin"}, {"Password", "admin"},    {"DeviceIp", "127.0.0.1"},
            {"HttpPort", apiPort}, {"FlinkPort", flinkPort}, {"ChnNum", 4},
            {"LiveNum", 4}};
        // The -9 default keeps a reply without a Result, or no reply at all, from counting as the
        // success value 0.
        ASSERT_EQ(ask(QJsonObject{{"Command", 3}, {"Data", login}}).value("Result").toInt(-9), 0);
        QJsonArray channels;
        for (int i = 0; i < 4; ++i)
            channels.append(
                QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
        // The rights are sent after the login and before the preview, one entry for each of the
        // four channels in channel order.
        ask(QJsonObject{{"Command", 210}, {"Data", QJsonObject{{"ChnList", channels}}}});
        ask(QJsonObject{{"Command", 302},
                        {"Data", QJsonObject{{"X", 20}, {"Y", 30}, {"W", 640}, {"H", 360}}}});
        ask(QJsonObject{{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
        // The preview comes last, when the login, the rights and the panel's place are all set.
        ASSERT_EQ(module(100, {{"Channel", channel}}).value("Result").toInt(-9), 0);
    }

    // The client's window on the root once it has the panel's size.
    void waitPanelRect(QRect *tile)
    {
        // The rectangle is written on each try, so after a timeout the message shows the last size
        // seen.
        ASSERT_TRUE(shell_test::pump_until(
            [&] {
                *tile = clientRect();
                return tile->size() == QSize(640, 360);
            },
            10000))
            << tile->width() << "x" << tile->height();
    }

    // The client's window on the root, absolute.
    QRect clientRect()
    {
        const shell_test::x_window_state s =
            shell_test::window_state(x.display(), shell_test::find_client_window(x.display()));
        // A window that is not viewable gives a null rectangle, which never has the panel's size,
        // so waitPanelRect keeps waiting.
        return s.viewable ? QRect(s.x, s.y, s.width, s.height) : QRect();
    }

    QImage grabRoot()
    {
        // The PNG comes over standard output without a temporary file. If the tool fails, the
        // returned image is null.
        const auto r = test_support::run("import", {"-window", "root", "png:-"}, 20000, env);
        return QImage::fromData(r.out, "PNG");
    }

    bool xdotool(const QStringList &args)
    {
        const auto r = test_support::run("xdotool", args, 15000, env);
        // A run that was cut off by the timeout counts as failed, whatever its exit code.
        return r.finished && r.exit_code == 0;
    }

    int mModuleType;
    const char *mPageTitle;
    // Declared ahead of the browser and the client, so it is destroyed after them and they do not
    // lose their display while they still exist.
    shell_test::xvfb x{QStringLiteral("1024x768x24")};
    QProcessEnvironment env;
    QProcess recorder;
    int flinkPort = 0;
    int apiPort = 0;
    std::unique_ptr<shell_test::fake_browser> browser;
    shell_test::client_process client;
    QJsonObject report;
};

} // namespace panel_test
