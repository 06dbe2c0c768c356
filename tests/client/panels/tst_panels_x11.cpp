// Panels in X11 windows driven by a real pointer: a tamper area drawn on
// channel 2's live preview, read back and seen on the screen; an OSD box dragged.
#include "drag_steps.h"
#include "panel_fixture.h"
#include "picture_checks.h"
#include "screen_tools.h"

#include <client/app/PluginModule.h>
#include <client/app/module_factory.h>
#include <client/panels/ConfigWidget.h>
#include <client/panels/OsdLabel.h>
#include <client/panels/OsdWidget.h>
#include <client/video/VideoWnd.h>

#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace panel_test {
namespace {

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
        1000,
        QJsonDocument::fromJson(R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})").object());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QRect tile(panel->mapToGlobal(QPoint(0, 0)), panel->size());

    // The channel's picture shows before the user draws.
    QImage screen;
    ASSERT_TRUE(waitEvents(
        [&] {
            screen = grabScreen(dir.path());
            return !screen.isNull() && pictureChannel(screen, tile) == 1;
        },
        20000))
        << "no picture of channel 2";

    // The right button deletes the loaded area, the left one draws a new one.
    const QPoint loaded = tile.topLeft() + QPoint(128, 72);
    ASSERT_TRUE(runTool("xdotool", {"mousemove", QString::number(loaded.x()),
                                    QString::number(loaded.y()), "click", "3"}));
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
            screen = grabScreen(dir.path());
            return !screen.isNull() &&
                   isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 108))) &&
                   isRed(screen.pixelColor(tile.topLeft() + QPoint(128, 160)));
        },
        10000))
        << "no red outline";
    EXPECT_FALSE(isRed(screen.pixelColor(tile.topLeft() + QPoint(256, 160))));
}

class OsdX11 : public panel_test_base
{
};

TEST_F(OsdX11, RealPointerDragsTheBoxOnce)
{
    panelSize = QSize(704, 576);
    startRecorder(4);
    createModule(MODULE_OSD);
    window->move(0, 0);
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    command(1000, QJsonDocument::fromJson(
                      R"({"ChnNameOsd": {"Visible": true, "X": 10, "Y": 20, "W": 100, "H": 30}})")
                      .object());
    auto *osd = qobject_cast<OsdWidget *>(panel);
    ASSERT_NE(osd, nullptr);
    ASSERT_TRUE(waitEvents([&] { return osd->chnNameLabel()->isVisible(); }, 5000));
    const QPoint from = panel->mapToGlobal(QPoint(30, 50));
    QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                     "1"};
    for (int i = 1; i <= 7; ++i)
        args << "mousemove" << QString::number(from.x() + i)
             << QString::number(from.y() + (i * 3) / 7) << "sleep"
             << "0.05";
    args << "mouseup"
         << "1";
    ASSERT_TRUE(runTool("xdotool", args));
    ASSERT_TRUE(waitEvents(
        [&] { return osd->chnNameLabel()->geometry().topLeft() == QPoint(27, 43); }, 5000))
        << osd->chnNameLabel()->geometry().x() << "," << osd->chnNameLabel()->geometry().y();
    const QJsonObject box = config().value("ChnNameOsd").toObject();
    EXPECT_EQ(box, (QJsonObject{{"Visible", true}, {"X", 13}, {"Y", 21}, {"W", 100}, {"H", 30}}));
}

} // namespace
} // namespace panel_test
