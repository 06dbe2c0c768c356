// Panels in X11 windows driven by a real pointer: a tamper area drawn on
// channel 2's live preview, read back and seen on the screen; an OSD box
// dragged; drawings cleared or switched while the pointer is drawing them.
#include "drag_steps.h"
#include "panel_fixture.h"
#include "picture_checks.h"
#include "screen_tools.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/ConfigWidget.h>
#include <client/panels/OsdLabel.h>
#include <client/panels/OsdWidget.h>
#include <client/panels/RectDrawerWidget.h>
#include <client/panels/RegionDrawerWidget.h>
#include <client/video/VideoWnd.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace panel_test {
namespace {

// Moves the real pointer with xdotool over a panel and checks the configuration read back, the
// widget's state and, for the tamper area, the colours on the screen. Each test moves its window
// to the corner, starts a channel and loads a configuration before it touches the pointer. Pointer
// events arrive through the X server, so results are waited for and not read at once. Positions
// are written in panel pixels and turned into global ones for xdotool. Drags are given as whole
// lists of steps, while RegionX11 keeps the last pointer place from one click to the next.
class VHideX11 : public panel_test_base
{
};

TEST_F(VHideX11, RealPointerDragIsSavedAndShown)
{
    startRecorder(4);
    createModule(MODULE_VHIDE);
    window->move(0, 0);
    ASSERT_EQ(startOn(2).value("Result").toInt(), 0);
    command(
        CMD_SET_CONFIG,
        QJsonDocument::fromJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})").object());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The panel's rectangle in global coordinates, because the grab covers the screen and not just
    // the panel.
    const QRect tile(panel->mapToGlobal(QPoint(0, 0)), panel->size());

    // The channel's picture shows before the user draws.
    QImage screen;
    ASSERT_TRUE(waitEvents(
        [&] {
            screen = grabScreen(dir.path());
            // Counted from 0, so 1 is the picture of channel 2.
            return !screen.isNull() && pictureChannel(screen, tile) == 1;
        },
        20000))
        << "no picture of channel 2";

    // The right button deletes the loaded area, the left one draws a new one.
    const QPoint loaded = tile.topLeft() + QPoint(128, 72);
    // (128, 72) is 0.2 of the preview both ways, inside the loaded area that spans 0.1 to 0.3. It
    // has to go first, as the panel has room for one rectangle.
    ASSERT_TRUE(runTool("xdotool", {"mousemove", QString::number(loaded.x()),
                                    QString::number(loaded.y()), "click", "3"}));
    // Drawn from the lower right to the upper left, so the corners must be put in order when it is
    // saved: X = 128 / 640 = 0.2, Y = 108 / 360 = 0.3, W = 256 / 640 = 0.4, H = 108 / 360 = 0.3.
    const QPoint from = tile.topLeft() + QPoint(384, 216);
    const QPoint to = tile.topLeft() + QPoint(128, 108);
    ASSERT_TRUE(runTool("xdotool", dragSteps(from, to, 8)));
    ASSERT_TRUE(waitEvents([&] { return !config().isEmpty(); }, 5000));
    EXPECT_EQ(
        config(),
        QJsonDocument::fromJson(R"({"Area": {"X": 0.2, "Y": 0.3, "W": 0.4, "H": 0.3}})").object());

    // The outline on screen (2 pixels on the band's edges), over the picture.
    ASSERT_TRUE(waitEvents(
        [&] {
            // (256, 108) is the middle of the top edge and (128, 160) lies on the left edge, so a
            // horizontal and a vertical line are both seen.
            screen = grabScreen(dir.path());
            return !screen.isNull() &&
                   isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 108))) &&
                   isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 160)));
        },
        10000))
        << "no red outline";
    // A point well inside the rectangle: the area is outlined, not filled.
    EXPECT_FALSE(isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 160))));
}

class OsdX11 : public panel_test_base
{
};

TEST_F(OsdX11, RealPointerDragsTheBoxOnce)
{
    // Twice the 352 x 288 grid in which boxes are given, so the box at (10, 20) appears at pixel
    // (20, 40). The size is set before the panel is created.
    panelSize = QSize(704, 576);
    startRecorder(4);
    createModule(MODULE_OSD);
    window->move(0, 0);
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    command(CMD_SET_CONFIG,
            QJsonDocument::fromJson(
                R"({"ChnNameOsd": {"Visible": true, "X": 10, "Y": 20, "W": 100, "H": 30}})")
                .object());
    auto *osd = qobject_cast<OsdWidget *>(panel);
    ASSERT_NE(osd, nullptr);
    ASSERT_TRUE(waitEvents([&] { return osd->chnNameLabel()->isVisible(); }, 5000));
    // Inside the box, which covers 200 x 60 pixels from (20, 40).
    const QPoint from = panel->mapToGlobal(QPoint(30, 50));
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                     "1"};
    // Seven moves of one pixel across; the integer division spreads three pixels down over them as
    // 0, 0, 1, 1, 2, 2, 3. Such small moves would show a step that is lost or counted twice.
    for (int i = 1; i <= 7; ++i)
        args << "mousemove" << QString::number(from.x() + i)
             << QString::number(from.y() + (i * 3) / 7) << "sleep"
             << "0.05";
    args << "mouseup"
         << "1";
    ASSERT_TRUE(runTool("xdotool", args));
    // (20 + 7, 40 + 3).
    ASSERT_TRUE(waitEvents(
        [&] { return osd->chnNameLabel()->geometry().topLeft() == QPoint(27, 43); }, 5000))
        << osd->chnNameLabel()->geometry().x() << "," << osd->chnNameLabel()->geometry().y();
    const QJsonObject box = config().value("ChnNameOsd").toObject();
    // 27 / 2 and 43 / 2, truncated to 13 and 21; the size is as loaded.
    EXPECT_EQ(box, (QJsonObject{{"Visible", true}, {"X", 13}, {"Y", 21}, {"W", 100}, {"H", 30}}));
}

QJsonObject parseJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// xdotool steps of a left drag cut in two: pressed and moved, then released.
QStringList dragStart(const QPoint &from, const QPoint &to, int steps)
{
    QStringList args = dragSteps(from, to, steps);
    // Relies on dragSteps ending with these two arguments. The button stays down after such a run,
    // so the caller has to send the "mouseup" itself.
    args.removeLast(); // "1"
    args.removeLast(); // "mouseup"
    return args;
}

TEST_F(VHideX11, ClearDuringADragKeepsNothing)
{
    startRecorder(4);
    createModule(MODULE_VHIDE);
    window->move(0, 0);
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    // An area of no size: nothing kept, and room for one rectangle.
    command(CMD_SET_CONFIG, parseJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0, "H": 0}})"));
    auto *drawer = qobject_cast<RectDrawerWidget *>(panel);
    ASSERT_NE(drawer, nullptr);
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));

    ASSERT_TRUE(
        runTool("xdotool", dragStart(origin + QPoint(64, 36), origin + QPoint(320, 180), 6)));
    // The drag must be under way before the clear; otherwise the clear would find nothing to
    // interrupt.
    ASSERT_TRUE(waitEvents([&] { return drawer->bandShown(); }, 5000));
    EXPECT_EQ(command(CMD_CLEAR).value("Result").toInt(), 0);
    // Checked without waiting: the band goes within the command itself.
    EXPECT_FALSE(drawer->bandShown());
    ASSERT_TRUE(runTool("xdotool", {"mouseup", "1"}));
    // The release has to reach the application before the checks below, since that is the moment a
    // drag would be stored.
    ASSERT_TRUE(waitEvents([&] { return !(QApplication::mouseButtons() & Qt::LeftButton); }, 5000));
    QApplication::processEvents();
    EXPECT_TRUE(drawer->rects().isEmpty());
    EXPECT_EQ(config(), QJsonObject());

    // The only place is still free for the next drag.
    ASSERT_TRUE(
        runTool("xdotool", dragSteps(origin + QPoint(320, 180), origin + QPoint(576, 324), 6)));
    // From (320, 180) to (576, 324): 320 / 640 and 180 / 360 are 0.5, 256 / 640 and 144 / 360 are
    // 0.4.
    ASSERT_TRUE(waitEvents([&] { return drawer->rects().size() == 1; }, 5000));
    EXPECT_EQ(config(), parseJson(R"({"Area": {"X": 0.5, "Y": 0.5, "W": 0.4, "H": 0.4}})"));
}

// A move at a scale that is no whole number changes the place only.
TEST_F(OsdX11, RealPointerDragAtAFractionalScaleKeepsTheSize)
{
    // Gives scales of 640 / 352, about 1.82, across and 1.25 down, so pixel positions and sizes
    // are rounded.
    panelSize = QSize(640, 360);
    startRecorder(4);
    createModule(MODULE_OSD);
    window->move(0, 0);
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    command(CMD_SET_CONFIG,
            parseJson(R"({"ChnNameOsd": {"Visible": true, "X": 10, "Y": 20, "W": 100, "H": 30}})"));
    auto *osd = qobject_cast<OsdWidget *>(panel);
    ASSERT_NE(osd, nullptr);
    ASSERT_TRUE(waitEvents([&] { return osd->chnNameLabel()->isVisible(); }, 5000));
    // (10, 20, 100, 30) of 352 x 288 on 640 x 360 pixels.
    ASSERT_EQ(osd->chnNameLabel()->geometry(), QRect(18, 25, 181, 37));
    const QPoint from = panel->mapToGlobal(QPoint(30, 40));
    ASSERT_TRUE(runTool("xdotool", dragSteps(from, from + QPoint(100, 60), 10)));
    ASSERT_TRUE(waitEvents(
        [&] { return osd->chnNameLabel()->geometry().topLeft() == QPoint(118, 85); }, 5000))
        << osd->chnNameLabel()->geometry().x() << "," << osd->chnNameLabel()->geometry().y();
    const QJsonObject box = config().value("ChnNameOsd").toObject();
    // 118 * 352 / 640 and 85 * 288 / 360, truncated.
    EXPECT_EQ(box, (QJsonObject{{"Visible", true}, {"X", 64}, {"Y", 68}, {"W", 100}, {"H", 30}}));
}

class RegionX11 : public panel_test_base
{
protected:
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well. It must run before click(), which needs origin, and the window must not move
    // afterwards.
    void open(int type, const char *load)
    {
        startRecorder(4);
        createModule(type);
        window->move(0, 0);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        ASSERT_EQ(command(CMD_SET_CONFIG, parseJson(load)).value("Result").toInt(), 0);
        drawer = qobject_cast<RegionDrawerWidget *>(panel);
        ASSERT_NE(drawer, nullptr);
        origin = panel->mapToGlobal(QPoint(0, 0));
    }
    // The pointer glides to p on the preview and clicks the button there
    // (none for 0).
    void click(const QPoint &p, int button)
    {
        const QPoint g = origin + p;
        QStringList args;
        for (int i = 1; i <= 4; ++i) {
            // Quarter steps from the last place; at i = 4 the sum is exactly g, so rounding on the
            // way does not shift the click.
            const QPoint s = last + (g - last) * i / 4;
            args << "mousemove" << QString::number(s.x()) << QString::number(s.y()) << "sleep"
                 << "0.03";
        }
        // Updated after the loop, which still measures from the old place.
        last = g;
        if (button)
            args << "click" << QString::number(button) << "sleep"
                 << "0.1";
        ASSERT_TRUE(runTool("xdotool", args));
    }
    // An index past the end yields an empty array, the same as an area without points.
    QJsonArray area(int i)
    {
        return config().value("Areas").toArray().at(i).toObject().value("Area").toArray();
    }

    RegionDrawerWidget *drawer = nullptr;
    QPoint origin;
    // In global coordinates. The first glide is reckoned from here, wherever the pointer really
    // is.
    QPoint last{600, 500};
};

// 64, 320 and 576 pixels are 0.1, 0.5 and 0.9 of the 640 x 360 preview
// across; 36, 180 and 324 the same down.
TEST_F(RegionX11, SwitchingAreasDropsThePointsInProgress)
{
    ASSERT_NO_FATAL_FAILURE(open(MODULE_ABSENT, R"({"Version": 1})"));
    click(QPoint(64, 36), 1);
    click(QPoint(320, 36), 1);
    // Moves without a click, so the polygon is left open with the pointer away from its last
    // corner.
    click(QPoint(320, 180), 0);
    ASSERT_TRUE(waitEvents([&] { return drawer->tmpPoints().size() >= 2; }, 5000));
    EXPECT_EQ(command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}}).value("Result").toInt(), 0);
    EXPECT_TRUE(drawer->tmpPoints().isEmpty());
    click(QPoint(64, 180), 1);
    click(QPoint(576, 180), 1);
    click(QPoint(576, 324), 1);
    // The right button ends the polygon and adds no point of its own, which leaves the three
    // clicked before.
    click(QPoint(64, 324), 3);
    ASSERT_TRUE(waitEvents([&] { return drawer->areas().value(1).size() == 3; }, 5000))
        << drawer->areas().value(1).size();
    EXPECT_EQ(area(1),
              parseJson(R"({"A": [[0.1, 0.5], [0.9, 0.5], [0.9, 0.9]]})").value("A").toArray());
    // The two points clicked before the switch must not have ended up in area 0.
    EXPECT_EQ(area(0), QJsonArray());
}

// A limit of 2 points would end every polygon before it is one.
TEST_F(RegionX11, PointLimitBelowATriangleStillDrawsOne)
{
    ASSERT_NO_FATAL_FAILURE(open(MODULE_INVASION, R"({"Version": 2, "SupportPointNum": 2})"));
    click(QPoint(64, 36), 1);
    click(QPoint(576, 36), 1);
    // The third click completes the area without a right click, because the limit of 2 counts as
    // 3.
    click(QPoint(320, 324), 1);
    ASSERT_TRUE(waitEvents([&] { return drawer->areas().value(0).size() == 3; }, 5000))
        << drawer->areas().value(0).size();
    EXPECT_EQ(area(0),
              parseJson(R"({"A": [[0.1, 0.1], [0.9, 0.1], [0.5, 0.9]]})").value("A").toArray());
}

} // namespace
} // namespace panel_test
