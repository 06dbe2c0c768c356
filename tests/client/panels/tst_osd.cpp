// On-screen text boxes on a 704 x 576 preview: placement, drags through the
// box and through the preview, resizes and what 1001 reports.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/MultiOsdWidget.h>
#include <client/panels/OsdLabel.h>
#include <client/panels/OsdWidget.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace panel_test {
namespace {

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds both the loads and the expected replies, so a box that comes back unchanged compares
// equal to what was sent.
QJsonObject box(bool visible, int x, int y, int w, int h)
{
    return QJsonObject{{"Visible", visible}, {"X", x}, {"Y", y}, {"W", w}, {"H", h}};
}

// Boxes are loaded and reported on a 352 x 288 reference, and the 704 x 576 panel shows them at
// exactly twice that. Tests compare label geometry in panel pixels and chnName() in reference
// units.
class OsdPanel : public panel_test_base
{
protected:
    void SetUp() override
    {
        // Has to precede createModule(), so that the panel is made at this size.
        panelSize = QSize(704, 576);
        startRecorder(4);
        createModule(MODULE_OSD);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        osd = qobject_cast<OsdWidget *>(panel);
        ASSERT_NE(osd, nullptr);
    }
    void load(bool visible, int x, int y, int w, int h)
    {
        command(CMD_SET_CONFIG, QJsonObject{{"ChnNameOsd", box(visible, x, y, w, h)}});
    }
    QJsonObject chnName() { return config().value("ChnNameOsd").toObject(); }
    OsdWidget *osd = nullptr;
};

TEST_F(OsdPanel, PlacedInPixels)
{
    load(true, 10, 20, 100, 30);
    // Each number is doubled: x 10 becomes 20 and width 100 becomes 200.
    EXPECT_EQ(osd->chnNameLabel()->geometry(), QRect(20, 40, 200, 60));
    EXPECT_EQ(chnName(), box(true, 10, 20, 100, 30));
}

TEST_F(OsdPanel, PulledBackInside)
{
    load(true, 300, 250, 100, 50);
    // Doubled, the box would start at (600, 500) and end at (800, 600). It keeps its size and
    // moves back to 704 - 200 = 504 and 576 - 100 = 476.
    EXPECT_EQ(osd->chnNameLabel()->geometry(), QRect(504, 476, 200, 100));
}

TEST_F(OsdPanel, FarOutsideValuesDoNotOverflow)
{
    // Twice this value is 4000000000, above the 2147483647 that a 32-bit int holds, so the scaling
    // and the clamp need a wider type. The result is the same corner as for a box slightly
    // outside.
    load(true, 2000000000, 2000000000, 100, 50);
    EXPECT_EQ(osd->chnNameLabel()->geometry(), QRect(504, 476, 200, 100));
}

TEST_F(OsdPanel, DragThroughTheBox)
{
    load(true, 10, 20, 100, 30);
    OsdLabel *label = osd->chnNameLabel();
    // Positions are relative to the label, not to the panel. The press at (5, 5) fixes the grip,
    // and the move to (12, 8) shifts the box by (7, 3) pixels.
    sendToWidget(label, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendToWidget(label, QEvent::MouseMove, QPoint(12, 8), Qt::NoButton, Qt::LeftButton);
    sendToWidget(label, QEvent::MouseButtonRelease, QPoint(12, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(label->geometry(), QRect(27, 43, 200, 60));
    // Back in reference units 27 / 2 = 13.5 and 43 / 2 = 21.5, both cut down, to 13 and 21.
    EXPECT_EQ(chnName(), box(true, 13, 21, 100, 30));
}

TEST_F(OsdPanel, DragThroughThePreview)
{
    load(true, 10, 20, 100, 30);
    // The press lies (5, 5) inside the box at (20, 40), and the shift is again (7, 3). Sent to the
    // panel instead of the label, it must end in the same place.
    drag(QPoint(25, 45), QPoint(32, 48), Qt::LeftButton);
    EXPECT_EQ(chnName(), box(true, 13, 21, 100, 30));
}

TEST_F(OsdPanel, DragOffEveryBoxMovesNothing)
{
    load(true, 10, 20, 100, 30);
    drag(QPoint(400, 400), QPoint(450, 420), Qt::LeftButton);
    // This drag ends over the box. Only the place of the press decides what is grabbed, so a box
    // met on the way stays put.
    drag(QPoint(400, 400), QPoint(30, 50), Qt::LeftButton);
    EXPECT_EQ(chnName(), box(true, 10, 20, 100, 30));
}

TEST_F(OsdPanel, HiddenBoxIsNotGrabbed)
{
    load(false, 10, 20, 100, 30);
    // The press would hit this box if it were shown.
    drag(QPoint(25, 45), QPoint(125, 145), Qt::LeftButton);
    EXPECT_EQ(chnName(), box(false, 10, 20, 100, 30));
}

TEST_F(OsdPanel, WindowHiddenKeepsVisible)
{
    load(true, 10, 20, 100, 30);
    // Qt's isVisible() turns false for each child of a hidden window, so the reported "Visible"
    // has to come from the box's own state.
    window->hide();
    EXPECT_EQ(chnName(), box(true, 10, 20, 100, 30));
}

TEST_F(OsdPanel, StartHidesBothBoxes)
{
    command(CMD_SET_CONFIG,
            parse(R"({"ChnNameOsd": {"Visible": true, "X": 1, "Y": 2, "W": 3, "H": 4},
                            "TimeOsd": {"Visible": true}})"));
    // A new start hides the boxes until the page loads the new channel's configuration.
    startOn(2);
    EXPECT_FALSE(chnName().value("Visible").toBool());
    EXPECT_FALSE(config().value("TimeOsd").toObject().value("Visible").toBool());
}

TEST_F(OsdPanel, ResizeReplacesShownBoxes)
{
    load(true, 10, 20, 100, 30);
    window->resize(352, 288);
    // The layout may resize the panel only after events are handled, so the geometry is checked
    // once the panel has its new size.
    ASSERT_TRUE(waitEvents([&] { return panel->size() == QSize(352, 288); }, 5000));
    // At 352 x 288 the scale is 1 and pixels equal reference units.
    EXPECT_EQ(osd->chnNameLabel()->geometry(), QRect(10, 20, 100, 30));
}

TEST_F(OsdPanel, BoxHiddenThroughAResizeIsPlacedWhenShown)
{
    load(true, 10, 20, 100, 30);
    // A load with "Visible" alone leaves the rectangle as it was, which is why the box can return
    // below without its numbers.
    command(CMD_SET_CONFIG, parse(R"({"ChnNameOsd": {"Visible": false}})"));
    window->resize(352, 288);
    ASSERT_TRUE(waitEvents([&] { return panel->size() == QSize(352, 288); }, 5000));
    command(CMD_SET_CONFIG, parse(R"({"ChnNameOsd": {"Visible": true}})"));
    // Placing the box by the old scale would give (20, 40, 200, 60).
    EXPECT_EQ(osd->chnNameLabel()->geometry(), QRect(10, 20, 100, 30));
}

TEST(OsdLabelAlone, DragOnAZeroSizePanelKeepsTheReference)
{
    QWidget panel;
    panel.resize(0, 0);
    // Declared after its parent, the label is destroyed first and leaves the parent's child list,
    // so the parent does not delete it a second time.
    OsdLabel label(352, 288, &panel, nullptr);
    label.setReferenceGeometry(QRect(10, 20, 100, 30));
    // Turning pixels into reference units divides by the panel's size, which is zero here. The
    // label must keep its old reference rectangle instead.
    label.moveClamped(QRect(5, 5, 20, 10));
    EXPECT_EQ(label.refRect(), QRect(10, 20, 100, 30));
    EXPECT_EQ(label.toReference(QRect(1, 1, 1, 1)), QRect(10, 20, 100, 30));
}

// This panel works on a 1024 x 1024 reference, so its two axes scale differently: by 704 / 1024
// across and 576 / 1024 down.
class MultiOsdPanel : public panel_test_base
{
protected:
    void SetUp() override
    {
        panelSize = QSize(704, 576);
        startRecorder(4);
        createModule(MODULE_MULTI_OSD);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        multi = qobject_cast<MultiOsdWidget *>(panel);
        ASSERT_NE(multi, nullptr);
    }
    QJsonArray list() { return config().value("OsdList").toArray(); }
    MultiOsdWidget *multi = nullptr;
};

TEST_F(MultiOsdPanel, SecondShorterLoadChangesOnlyItsBoxes)
{
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(true, 0, 0, 100, 50),
                                                               box(true, 200, 200, 100, 50),
                                                               box(false, 400, 400, 100, 50)}}});
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(false, 10, 10, 64, 64)}}});
    // Entries are matched by position. The second load has one, so boxes 2 and 3 keep their
    // rectangles and visibility.
    EXPECT_EQ(list(), (QJsonArray{box(false, 10, 10, 64, 64), box(true, 200, 200, 100, 50),
                                  box(false, 400, 400, 100, 50)}));
    ASSERT_EQ(multi->osdList().size(), 3u);
    // The text is the box's position counted from 1.
    EXPECT_EQ(multi->osdList()[1].label->text(), "2");
}

TEST_F(MultiOsdPanel, BadRectangleKeepsTheOldOneButSetsVisibility)
{
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(true, 100, 100, 100, 50)}}});
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(false, 5, 5, 0, 50)}}});
    // Width 0 makes the whole rectangle invalid, so X and Y of 5 are dropped too, while "Visible"
    // is still applied.
    EXPECT_EQ(list(), (QJsonArray{box(false, 100, 100, 100, 50)}));
}

TEST_F(MultiOsdPanel, DragThroughThePreviewTakesTheShownBox)
{
    // Box 1 hidden over box 2: the press takes box 2.
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(false, 0, 0, 512, 512),
                                                               box(true, 256, 256, 256, 256)}}});
    // Box 2 is at pixels (176, 144, 176, 144).
    drag(QPoint(200, 200), QPoint(211, 209), Qt::LeftButton);
    // The shift of (11, 9) pixels is 11 * 1024 / 704 = 16 across and 9 * 1024 / 576 = 16 down,
    // hence 256 + 16 = 272 on both axes.
    EXPECT_EQ(list(), (QJsonArray{box(false, 0, 0, 512, 512), box(true, 272, 272, 256, 256)}));
}

TEST_F(MultiOsdPanel, StopHidesAll)
{
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(true, 0, 0, 100, 50)}}});
    command(CMD_STOP);
    // A stop hides the box but keeps its rectangle.
    EXPECT_EQ(list(), (QJsonArray{box(false, 0, 0, 100, 50)}));
}

TEST_F(MultiOsdPanel, WindowHiddenKeepsVisible)
{
    command(CMD_SET_CONFIG, QJsonObject{{"OsdList", QJsonArray{box(true, 0, 0, 100, 50)}}});
    window->hide();
    EXPECT_EQ(list(), (QJsonArray{box(true, 0, 0, 100, 50)}));
}

} // namespace
} // namespace panel_test
