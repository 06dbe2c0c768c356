// End to end, as a new user meets a tamper-area page: the real client
// program bound to a browser window under an X server of the test's own,
// driven over its control channel (login, module 8 on channel 2, a loaded
// area) against the stand-in recorder program; a real pointer draws, 1001
// reads the area back and a grab of the screen shows it over the picture.
#include "drag_steps.h"
#include "page_e2e_fixture.h"
#include "picture_checks.h"

#include <support/test_support.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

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
    ASSERT_NO_FATAL_FAILURE(openPage(2));
    module(
        1000,
        QJsonDocument::fromJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})").object());

    QRect tile;
    ASSERT_NO_FATAL_FAILURE(waitPanelRect(&tile));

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
    ASSERT_TRUE(xdotool(panel_test::dragSteps(from, to, 8)));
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
