// Rectangles drawn by the mouse on a 640 x 360 preview, read back with 1001.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/RectDrawerWidget.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace panel_test {
namespace {

// One press, move and release in preview pixels. Equal from and to make it a click, and to may lie
// outside the preview.
struct gesture
{
    Qt::MouseButton button;
    QPoint from;
    QPoint to;
};

struct drawing_case
{
    const char *name;
    // Decides what the mouse edits: one rectangle for MODULE_VHIDE and MODULE_SCAN_CODE, up to
    // four for MODULE_MOSAIC, and grid cells for MODULE_MD.
    int type;
    // For MODULE_MD it also sets the grid: 22 columns make cells of about 29.1 pixels, so x = 319
    // falls in column 10 and x = 320 in column 11.
    const char *load; // JSON of a 1000 before the gestures, or null
    // Played in order on the same panel, so later gestures meet what earlier ones left. A left
    // drag adds a rectangle, or is ignored when there is no place left; a right drag deletes each
    // rectangle it touches, even partly.
    std::vector<gesture> gestures;
    // The single "Area" is in fractions of the picture. "Areas" uses a 704 x 576 scale, rounded to
    // nearest: 0.8 of the width is pixel 512, and 512 * 704 / 640 = 563.2 gives 563.
    const char *want; // JSON of the 1001 "Data"
};

QJsonObject parse(const char *text)
{
    // Text that is not valid JSON yields an empty object, the same as "{}", so a typing error in a
    // row does not show up here.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Pixel of a picture fraction on the 640 x 360 preview.
QPoint at(double fx, double fy)
{
    // Adding 0.5 before the cut rounds to the nearest pixel, which holds for fractions of zero and
    // above: at(0.15, 0.15) is (96, 54).
    return QPoint(int(fx * 640 + 0.5), int(fy * 360 + 0.5));
}

class RectDrawing : public panel_test_base, public ::testing::WithParamInterface<drawing_case>
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
        // A failed assertion here ends the test before its body, so no gesture is sent to a panel
        // that did not start.
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    }
};

TEST_P(RectDrawing, ReadsBackWhatWasDrawn)
{
    const drawing_case &c = GetParam();
    // Loading must come before the gestures, because the loaded entries count towards the limit.
    // With three mosaic entries, two of them filled, the mouse can add just one more.
    if (c.load)
        command(CMD_SET_CONFIG, parse(c.load));
    for (const gesture &g : c.gestures)
        drag(g.from, g.to, g.button);
    // The whole object is compared, so unused entries matter too: mosaic results are padded with
    // zero rectangles to the loaded number of entries, or to four if nothing was loaded, with the
    // filled ones moved to the front.
    EXPECT_EQ(config(), parse(c.want)) << QJsonDocument(config()).toJson().toStdString();
}

const Qt::MouseButton L = Qt::LeftButton;
const Qt::MouseButton R = Qt::RightButton;

// In the 2 x 2 grids a cell is 320 x 180 pixels. The drag from (330, 100) to (10, 10) thus covers
// both cells of row 0, and the click at (500, 300) hits row 1, column 1. Left sets cells, right
// and middle clear them. Drags that leave the picture are cut at its edge, and one of only five
// pixels each way adds no rectangle.
const drawing_case kDrawingCases[] = {
    {"UpLeftDrag",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.6, 0.6), at(0.2, 0.3)}},
     R"({"Area": {"X": 0.2, "Y": 0.3, "W": 0.4, "H": 0.3}})"},
    {"DownRightDrag",
     MODULE_SCAN_CODE,
     nullptr,
     {{L, at(0.2, 0.3), at(0.6, 0.6)}},
     R"({"Area": {"X": 0.2, "Y": 0.3, "W": 0.4, "H": 0.3}})"},
    {"PastTheEdgeIsCut",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.5, 0.5), QPoint(900, 700)}},
     R"({"Area": {"X": 0.5, "Y": 0.5, "W": 0.5, "H": 0.5}})"},
    {"PastTheTopLeftIsCut",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.5, 0.5), QPoint(-50, -20)}},
     R"({"Area": {"X": 0, "Y": 0, "W": 0.5, "H": 0.5}})"},
    {"FivePixelDragDropped",
     MODULE_VHIDE,
     nullptr,
     {{L, QPoint(100, 100), QPoint(105, 105)}},
     "{}"},
    {"ClickKeepsNothing", MODULE_VHIDE, nullptr, {{L, QPoint(100, 100), QPoint(100, 100)}}, "{}"},
    {"OneRectangleOnly",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.1, 0.1), at(0.3, 0.3)}, {L, at(0.5, 0.5), at(0.9, 0.9)}},
     R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})"},
    {"RightClickFreesThePlace",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.1, 0.1), at(0.3, 0.3)},
      {R, at(0.15, 0.15), at(0.15, 0.15)},
      {L, at(0.5, 0.5), at(0.9, 0.9)}},
     R"({"Area": {"X": 0.5, "Y": 0.5, "W": 0.4, "H": 0.4}})"},
    {"RightClickBesideKeeps",
     MODULE_VHIDE,
     nullptr,
     {{L, at(0.1, 0.1), at(0.3, 0.3)}, {R, at(0.8, 0.8), at(0.8, 0.8)}},
     R"({"Area": {"X": 0.1, "Y": 0.1, "W": 0.2, "H": 0.2}})"},
    {"MosaicLeftHalf",
     MODULE_MOSAIC,
     nullptr,
     {{L, QPoint(0, 0), QPoint(320, 360)}},
     R"({"Areas": [{"X": 0, "Y": 0, "W": 352, "H": 576}, {"X": 0, "Y": 0, "W": 0, "H": 0},
                   {"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"UpLeftRightDragDeletesTwo",
     MODULE_MOSAIC,
     nullptr,
     {{L, at(0.1, 0.1), at(0.2, 0.2)},
      {L, at(0.4, 0.4), at(0.5, 0.5)},
      {L, at(0.8, 0.8), at(0.9, 0.9)},
      {R, at(0.6, 0.6), at(0.15, 0.15)}},
     R"({"Areas": [{"X": 563, "Y": 461, "W": 70, "H": 58}, {"X": 0, "Y": 0, "W": 0, "H": 0},
                   {"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"MosaicThreeEntriesTwoLoadedMouseAddsOne",
     MODULE_MOSAIC,
     R"({"Areas": [{"X": 0, "Y": 0, "W": 70, "H": 58}, {"X": 0, "Y": 0, "W": 0, "H": 0},
                   {"X": 352, "Y": 288, "W": 70, "H": 58}]})",
     {{L, at(0.1, 0.6), at(0.2, 0.7)}, {L, at(0.8, 0.1), at(0.9, 0.2)}},
     R"({"Areas": [{"X": 0, "Y": 0, "W": 70, "H": 58}, {"X": 352, "Y": 288, "W": 70, "H": 58},
                   {"X": 70, "Y": 346, "W": 70, "H": 58}]})"},
    {"MosaicMouseStopsAtFourWithSixEntries",
     MODULE_MOSAIC,
     R"({"Areas": [{"X": 0, "Y": 0, "W": 70, "H": 58}, {}, {}, {}, {}, {}]})",
     {{L, at(0.1, 0.1), at(0.2, 0.2)},
      {L, at(0.3, 0.3), at(0.4, 0.4)},
      {L, at(0.5, 0.5), at(0.6, 0.6)},
      {L, at(0.7, 0.7), at(0.8, 0.8)}},
     R"({"Areas": [{"X": 0, "Y": 0, "W": 70, "H": 58}, {"X": 70, "Y": 58, "W": 70, "H": 58},
                   {"X": 211, "Y": 173, "W": 70, "H": 58}, {"X": 352, "Y": 288, "W": 70, "H": 58},
                   {"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"MdClickOnTheLastPixelOfACell",
     MODULE_MD,
     R"({"Scope": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})",
     {{L, QPoint(319, 100), QPoint(319, 100)}},
     R"({"Scope": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})"},
    {"MdClickOnTheFirstPixelOfACell",
     MODULE_MD,
     R"({"Scope": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})",
     {{L, QPoint(320, 100), QPoint(320, 100)}},
     R"({"Scope": [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]})"},
    {"MdLeftDragSets",
     MODULE_MD,
     R"({"Scope": [[0, 0], [0, 0]]})",
     {{L, QPoint(10, 200), QPoint(100, 300)}},
     R"({"Scope": [[0, 0], [1, 0]]})"},
    {"MdRightDragClears",
     MODULE_MD,
     R"({"Scope": [[1, 1], [1, 1]]})",
     {{R, QPoint(330, 100), QPoint(10, 10)}},
     R"({"Scope": [[0, 0], [1, 1]]})"},
    {"MdMiddleClickClears",
     MODULE_MD,
     R"({"Scope": [[1, 1], [1, 1]]})",
     {{Qt::MiddleButton, QPoint(500, 300), QPoint(500, 300)}},
     R"({"Scope": [[1, 1], [1, 0]]})"},
    {"MdDragPastTheEdge",
     MODULE_MD,
     R"({"Scope": [[0, 0], [0, 0]]})",
     {{L, QPoint(400, 250), QPoint(2000, 2000)}},
     R"({"Scope": [[0, 0], [0, 1]]})"},
};

INSTANTIATE_TEST_SUITE_P(Mouse, RectDrawing, ::testing::ValuesIn(kDrawingCases),
                         [](const ::testing::TestParamInfo<drawing_case> &info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and purely alphanumeric.
                             return std::string(info.param.name);
                         });

// Sends press, move and release separately, where the table above uses whole drags, so that the
// rubber band can be checked in the middle of a gesture.
class RectBand : public panel_test_base
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        // This type holds a single rectangle, which the limit test relies on to be full after one
        // drag.
        createModule(MODULE_VHIDE);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        drawer = qobject_cast<RectDrawerWidget *>(panel);
        // The cast gives null if the module's panel is of another class. Stopping here keeps the
        // tests from using a null pointer.
        ASSERT_NE(drawer, nullptr);
    }
    RectDrawerWidget *drawer = nullptr;
};

TEST_F(RectBand, ShownWhileDraggingAndGoneAfter)
{
    press(QPoint(100, 100), Qt::LeftButton);
    moveTo(QPoint(200, 150), Qt::LeftButton);
    // This has to be checked before the release, which hides the band and turns it into a
    // rectangle.
    EXPECT_TRUE(drawer->bandShown());
    release(QPoint(200, 150), Qt::LeftButton);
    EXPECT_FALSE(drawer->bandShown());
    EXPECT_EQ(drawer->rects().size(), 1);
}

TEST_F(RectBand, NoBandAtTheLimit)
{
    drag(QPoint(10, 10), QPoint(100, 100), Qt::LeftButton);
    // An assertion, not an expectation: without the first rectangle the limit is not reached and
    // the checks below would mean nothing.
    ASSERT_EQ(drawer->rects().size(), 1);
    press(QPoint(300, 200), Qt::LeftButton);
    moveTo(QPoint(400, 300), Qt::LeftButton);
    // The full list already refuses the gesture while it is under way, not just at the release.
    EXPECT_FALSE(drawer->bandShown());
    release(QPoint(400, 300), Qt::LeftButton);
    EXPECT_EQ(drawer->rects().size(), 1);
}

// The right button is for deleting, so a drag with it over an empty picture must show no band and
// leave no rectangle, although it is long enough to draw one.
TEST_F(RectBand, MoveWithoutLeftButtonDrawsNothing)
{
    press(QPoint(100, 100), Qt::RightButton);
    moveTo(QPoint(200, 150), Qt::RightButton);
    EXPECT_FALSE(drawer->bandShown());
    release(QPoint(200, 150), Qt::RightButton);
    EXPECT_TRUE(drawer->rects().isEmpty());
}

} // namespace
} // namespace panel_test
