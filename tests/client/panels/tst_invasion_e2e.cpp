// End to end, as a new user meets an intrusion page: the page opens module
// 13 over the control channel and loads four areas, clears area 0, a real
// pointer draws a triangle there point by point, and 1001 returns it with
// the other areas unchanged; a grab of the screen shows it in red.
#include "page_e2e_fixture.h"
#include "picture_checks.h"

namespace {

const int kInvasion = 13;

class InvasionPageEndToEnd : public panel_test::panel_page_e2e
{
protected:
    InvasionPageEndToEnd() : panel_page_e2e(kInvasion, "Intrusion page") {}

    // Some red pixel in the 3 x 3 square around a point.
    static bool redNear(const QImage &img, const QPoint &p)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (panel_test::isRed(img.pixelColor(p + QPoint(dx, dy))))
                    return true;
        return false;
    }
};

const char *const kLoaded = R"({"Version": 2, "SupportPointNum": 0, "Areas": [
    {"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.3]]},
    {"Area": [[0.6, 0.1], [0.9, 0.1], [0.9, 0.4]]},
    {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]},
    {"Area": [[0.1, 0.6], [0.3, 0.6], [0.3, 0.9]]}]})";

const char *const kDrawn = R"({"Areas": [
    {"Area": [[0.5, 0.25], [0.75, 0.75], [0.25, 0.75]]},
    {"Area": [[0.6, 0.1], [0.9, 0.1], [0.9, 0.4]]},
    {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]},
    {"Area": [[0.1, 0.6], [0.3, 0.6], [0.3, 0.9]]}]})";

TEST_F(InvasionPageEndToEnd, PointerDrawsATriangleInAreaZeroAndItIsSavedAndShown)
{
    ASSERT_NO_FATAL_FAILURE(openPage(2));
    ASSERT_EQ(module(1000, QJsonDocument::fromJson(kLoaded).object()).value("Result").toInt(-9), 0);

    QRect tile;
    ASSERT_NO_FATAL_FAILURE(waitPanelRect(&tile));

    // Channel 2's picture with area 0 in red before the user draws.
    const QPoint oldEdge = tile.topLeft() + QPoint(128, 36);
    QImage screen;
    ASSERT_TRUE(shell_test::pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() && panel_test::pictureChannel(screen, tile) == 1 &&
                   redNear(screen, oldEdge);
        },
        20000))
        << "no picture of channel 2 with area 0";

    // The page's clear button, then the user's clicks at three corners and a
    // right click that closes the triangle.
    EXPECT_EQ(module(400).value("Result").toInt(-9), 0);
    const QPoint corners[] = {tile.topLeft() + QPoint(320, 90), tile.topLeft() + QPoint(480, 270),
                              tile.topLeft() + QPoint(160, 270)};
    QStringList args;
    QPoint last = corners[0] + QPoint(-40, 0);
    args << "mousemove" << QString::number(last.x()) << QString::number(last.y()) << "sleep"
         << "0.1";
    for (const QPoint &corner : corners) {
        for (int i = 1; i <= 6; ++i) {
            const QPoint p = last + (corner - last) * i / 6;
            args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
                 << "0.03";
        }
        args << "click"
             << "1"
             << "sleep"
             << "0.1";
        last = corner;
    }
    args << "click"
         << "3";
    ASSERT_TRUE(xdotool(args));

    const QJsonObject want = QJsonDocument::fromJson(kDrawn).object();
    QJsonObject got;
    EXPECT_TRUE(shell_test::pump_until(
        [&] {
            got = module(1001).value("Data").toObject();
            return got == want;
        },
        10000))
        << QJsonDocument(got).toJson().constData();

    // The triangle's three edges in red, the cleared outline gone.
    ASSERT_TRUE(shell_test::pump_until(
        [&] {
            screen = grabRoot();
            return !screen.isNull() && redNear(screen, tile.topLeft() + QPoint(400, 180)) &&
                   redNear(screen, tile.topLeft() + QPoint(320, 270)) &&
                   redNear(screen, tile.topLeft() + QPoint(240, 180));
        },
        10000))
        << "no red triangle";
    EXPECT_FALSE(redNear(screen, oldEdge));
    // Inside the triangle the picture shows through.
    EXPECT_FALSE(redNear(screen, tile.topLeft() + QPoint(320, 200)));
}

} // namespace
