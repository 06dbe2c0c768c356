// End to end, as a new user meets a tamper-area page: the real client
// program bound to a browser window under an X server of the test's own,
// driven over its control channel (login, module 8 on channel 2, a loaded
// area) against the stand-in recorder program; a real pointer draws, 1001
// reads the area back and a grab of the screen shows it over the picture.
#include "page_e2e_fixture.h"
#include "picture_checks.h"

#include <support/test_support.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

using namespace shell_test;

namespace {

const int kVHide = 8;

class VHidePageEndToEnd : public panel_test::panel_page_e2e
{
protected:
    VHidePageEndToEnd() : panel_page_e2e(kVHide, "Tamper page") {}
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
