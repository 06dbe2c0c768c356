// End to end, as a new user meets a tamper-area page: the real client
// program bound to a browser window under an X server of the test's own,
// driven over its control channel (login, module 8 on channel 2, a loaded
// area) against the stand-in recorder program; a real pointer draws, 1001
// reads the area back and a grab of the screen shows it over the picture.
#include "picture_checks.h"
#include "shell_support.h"

#include <support/test_support.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

using namespace shell_test;

namespace {

const int kVHide = 8;

class VHidePageEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no X server";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        startRecorder();
        browser = std::make_unique<fake_browser>(x.display(), "Chrome_WidgetWin_1",
                                                 "Tamper page - Chromium",
                                                 "Chrome_RenderWidgetHostHWND", "900x700+0+0");
        ASSERT_TRUE(browser->ok());
        ASSERT_TRUE(client.start(x.display(), {R"({"Browser":0,"Title":"Tamper page"})"}));
        report = client.wait_report();
        ASSERT_FALSE(report.isEmpty()) << client.log().constData();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << client.log().right(6000).toStdString() << "\n";
        if (!report.isEmpty())
            client.local_request(R"({"Command":2})");
        client.wait_finished(5000);
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
    }

    void startRecorder()
    {
        recorder.setProcessChannelMode(QProcess::MergedChannels);
        recorder.start(test_support::program_path("lumi_recorder"),
                       {"--port", "0", "--channels", "4", "--media-dir", PANEL_E2E_MEDIA_DIR,
                        "--api-port=0", "--api-channels=4"});
        ASSERT_TRUE(recorder.waitForStarted(10000));
        static const QRegularExpression flinkLine(R"(stream protocol on [\d.]+:(\d+))");
        static const QRegularExpression apiLine(R"(recorder api port (\d+))");
        QByteArray out;
        ASSERT_TRUE(pump_until(
            [&] {
                recorder.waitForReadyRead(20);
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
        return parse_object(client.local_request(QJsonDocument(request).toJson()));
    }

    QJsonObject module(int code, const QJsonObject &data = {})
    {
        return ask(QJsonObject{{"Command", code}, {"Module", kVHide}, {"Data", data}});
    }

    // The client's window on the root, absolute.
    QRect clientRect()
    {
        const x_window_state s = window_state(x.display(), find_client_window(x.display()));
        return s.viewable ? QRect(s.x, s.y, s.width, s.height) : QRect();
    }

    QImage grabRoot()
    {
        const auto r = test_support::run("import", {"-window", "root", "png:-"}, 20000, env);
        return QImage::fromData(r.out, "PNG");
    }

    bool xdotool(const QStringList &args)
    {
        const auto r = test_support::run("xdotool", args, 15000, env);
        return r.finished && r.exit_code == 0;
    }

    xvfb x{QStringLiteral("1024x768x24")};
    QProcessEnvironment env;
    QProcess recorder;
    int flinkPort = 0;
    int apiPort = 0;
    std::unique_ptr<fake_browser> browser;
    client_process client;
    QJsonObject report;
};

TEST_F(VHidePageEndToEnd, PageLoadsAnAreaPointerRedrawsItAndItIsSavedAndShown)
{
    const QJsonObject login{
        {"UserName", "admin"}, {"Password", "admin"},    {"DeviceIp", "127.0.0.1"},
        {"HttpPort", apiPort}, {"FlinkPort", flinkPort}, {"ChnNum", 4},
        {"LiveNum", 4}};
    ASSERT_EQ(ask(QJsonObject{{"Command", 3}, {"Data", login}}).value("Result").toInt(-9), 0);
    QJsonArray channels;
    for (int i = 0; i < 4; ++i)
        channels.append(QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
    ask(QJsonObject{{"Command", 210}, {"Data", QJsonObject{{"ChnList", channels}}}});
    ask(QJsonObject{{"Command", 302},
                    {"Data", QJsonObject{{"X", 20}, {"Y", 30}, {"W", 640}, {"H", 360}}}});
    ask(QJsonObject{{"Command", 301}, {"Data", QJsonObject{{"Visible", true}}}});
    ASSERT_EQ(module(100, {{"Channel", 2}}).value("Result").toInt(-9), 0);
    module(
        1000,
        QJsonDocument::fromJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})").object());

    QRect tile;
    ASSERT_TRUE(pump_until(
        [&] {
            tile = clientRect();
            return tile.size() == QSize(640, 360);
        },
        10000))
        << tile.width() << "x" << tile.height();

    // The channel's picture shows with the loaded area before the user draws.
    QImage screen;
    ASSERT_TRUE(pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() && panel_test::pictureChannel(screen, tile) == 1 &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 36)));
        },
        20000))
        << "no picture of channel 2";

    // The right button deletes the loaded area, the left one draws a new one.
    const QPoint loaded = tile.topLeft() + QPoint(128, 72);
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(loaded.x()), QString::number(loaded.y()), "click", "3"}));
    const QPoint from = tile.topLeft() + QPoint(384, 216);
    const QPoint to = tile.topLeft() + QPoint(128, 108);
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                     "1"};
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = from + (to - from) * i / 8;
        args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
             << "0.05";
    }
    args << "mouseup"
         << "1";
    ASSERT_TRUE(xdotool(args));
    const QJsonObject drawn =
        QJsonDocument::fromJson(R"({"Area": {"X": 0.2, "Y": 0.3, "W": 0.4, "H": 0.3}})").object();
    QJsonObject got;
    EXPECT_TRUE(pump_until(
        [&] {
            got = module(1001).value("Data").toObject();
            return got == drawn;
        },
        10000))
        << QJsonDocument(got).toJson().constData();

    // The outline on screen (2 pixels on the band's edges), over the picture.
    ASSERT_TRUE(pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 108))) &&
                   panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 160)));
        },
        10000))
        << "no red outline";
    EXPECT_FALSE(panel_test::isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 160))));
    // Still channel 2's picture around it (read a few pixels aside: the
    // outline's left edge runs through the first block).
    EXPECT_EQ(panel_test::pictureChannel(screen, tile.translated(3, 0)), 1);
}

} // namespace
