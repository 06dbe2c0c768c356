// The direction rules in X11 windows driven by a real pointer: a wrong-way
// polygon and its arrow, a crossing line, read back and seen on the screen.
#include "direction_fixture.h"
#include "picture_checks.h"
#include "screen_tools.h"

#include <client/common/module_factory.h>
#include <client/panels/RetrogradeWidget.h>
#include <client/panels/VirtualLineWidget.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

namespace panel_test {
namespace {

// The limits leave room for blending with the picture beneath, while white, grey and yellow fail:
// white (255, 255, 255) passes the green test but not the red one.
bool isGreen(const QColor &c)
{
    return c.green() > 100 && c.red() < 80 && c.blue() < 80;
}

// Drives the panel with the X pointer rather than synthetic Qt events. A test calls open() first,
// because clickAt() and the pixel checks both add panel positions to tile, which is empty until
// then.
class DirectionX11 : public direction_panel_test
{
protected:
    // The window is moved before tile is taken, since mapToGlobal() gives the panel's place on the
    // screen at that moment. A later move would leave tile stale.
    void open(int type)
    {
        startPanel(type);
        window->move(0, 0);
        tile = QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    }

    // xdotool steps that glide to p and click the button there.
    QStringList clickAt(const QPoint &p, int button)
    {
        // p counts from the panel's corner, while xdotool takes screen positions.
        const QPoint g = tile.topLeft() + p;
        QStringList args;
        for (int i = 1; i <= 4; ++i) {
            // Multiplying before dividing makes the fourth step land exactly on g, whatever the
            // distance. From x 160 to x 480 the steps are 240, 320, 400 and 480.
            const QPoint s = last + (g - last) * i / 4;
            args << "mousemove" << QString::number(s.x()) << QString::number(s.y()) << "sleep"
                 << "0.03";
        }
        // The next glide starts here, so the order of calls must be the order of clicks.
        last = g;
        if (button)
            args << "click" << QString::number(button) << "sleep"
                 << "0.1";
        return args;
    }

    QRect tile;
    // Starts below a 640 x 360 panel placed at the screen's corner, so the first glide enters the
    // picture from outside.
    QPoint last{600, 500};
};

TEST_F(DirectionX11, RetrogradePolygonAndArrowByRealPointer)
{
    open(MODULE_RETROGRADE);
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": []})"));
    // Puts the real pointer where last says it is, otherwise the first glide would jump.
    QStringList args{"mousemove", QString::number(last.x()), QString::number(last.y())};
    // Three left clicks set the corners and the right click closes the polygon without adding its
    // own position. The last left click sets the arrow's tip: 576 / 640 = 0.9 and 180 / 360 = 0.5.
    // The chain needs its operands evaluated left to right, as C++17 does, because each call moves
    // last.
    args << clickAt(QPoint(160, 90), 1) << clickAt(QPoint(480, 90), 1)
         << clickAt(QPoint(320, 270), 1) << clickAt(QPoint(400, 300), 3)
         << clickAt(QPoint(576, 180), 1);
    ASSERT_TRUE(runTool("xdotool", args));
    auto *widget = qobject_cast<RetrogradeWidget *>(panel);
    // xdotool may finish before Qt has handled the events it sent, so the result is awaited.
    ASSERT_TRUE(waitEvents([&] { return widget->directions().at(0).labelBId != 0; }, 5000));
    EXPECT_FALSE(widget->isDrawingArrow());
    // The arrow's two points come before the corners. Its start was never clicked: it is the
    // corners' average, (0.25 + 0.25 + 0.75) / 3 = 0.4166 in height, cut to 0.416.
    EXPECT_EQ(jsonText(config().value("Areas").toArray().at(0).toObject()),
              jsonText(parseJson(R"({"Area": [[0.5, 0.416], [0.9, 0.5], [0.25, 0.25],
                                              [0.75, 0.25], [0.5, 0.75]]})")));

    // The polygon's top edge in red, over the picture.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage screen;
    ASSERT_TRUE(waitEvents(
        [&] {
            screen = grabScreen(dir.path());
            return !screen.isNull() && isRed(screen.pixelColor(tile.topLeft() + QPoint(320, 90)));
        },
        10000))
        << "no red edge";
}

TEST_F(DirectionX11, RetrogradeDetectEdgeShowsGreen)
{
    open(MODULE_RETROGRADE);
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.2], [0.8, 0.2],
                                                                   [0.8, 0.8], [0.2, 0.8]],
                                                         "DetectLineId": 1}]})"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage screen;
    // The middle of the square's top edge: 0.5 * 640 = 320 and 0.2 * 360 = 72. The right edge's
    // middle is at 0.8 * 640 = 512.
    const QPoint top = tile.topLeft() + QPoint(320, 72);
    const QPoint right = tile.topLeft() + QPoint(512, 180);
    ASSERT_TRUE(waitEvents(
        [&] {
            screen = grabScreen(dir.path());
            // Both pixels come from one grab, so a polygon drawn wholly in green does not pass.
            return !screen.isNull() && isGreen(screen.pixelColor(top)) &&
                   isRed(screen.pixelColor(right));
        },
        10000))
        << "edge 0 not green";
    // Moves the detect edge on by one, from points 0 and 1 to points 1 and 2.
    command(CMD_SWITCH_DIRECTION);
    ASSERT_TRUE(waitEvents(
        [&] {
            screen = grabScreen(dir.path());
            return !screen.isNull() && isRed(screen.pixelColor(top)) &&
                   isGreen(screen.pixelColor(right));
        },
        10000))
        << "edge 1 not green after 402";
}

TEST_F(DirectionX11, VirtualLineByRealPointer)
{
    open(MODULE_VIRTUALLINE);
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": []})"));
    QStringList args{"mousemove", QString::number(last.x()), QString::number(last.y())};
    // Two left clicks complete a line, with no right click to close it.
    args << clickAt(QPoint(128, 180), 1) << clickAt(QPoint(512, 180), 1);
    ASSERT_TRUE(runTool("xdotool", args));
    ASSERT_TRUE(waitEvents(
        [&] { return !config().value("Areas").toArray().at(0).toObject().isEmpty(); }, 5000));
    // Matches only once both clicks are handled. The tip was not clicked: it lies 0.1 above the
    // line's middle, (0.5, 0.5).
    ASSERT_TRUE(waitEvents(
        [&] {
            return jsonText(config()) ==
                   jsonText(parseJson(R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                     "PointB": [0.5, 0.4]}]})"));
        },
        5000))
        << jsonText(config());
    // Mirrors the tip across the line, from 0.4 to 0.6. The reply is read without a wait, so the
    // command must act before it returns.
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(jsonText(config()),
              jsonText(parseJson(R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                "PointB": [0.5, 0.6]}]})")));
}

} // namespace
} // namespace panel_test
