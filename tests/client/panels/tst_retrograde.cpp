// The wrong-way rule panel: loads, detect-edge steps and read-back, the
// direction it draws, and areas drawn with the mouse.
#include "direction_fixture.h"

#include <client/common/module_factory.h>
#include <client/overlay/PaintController.h>
#include <client/panels/RetrogradeWidget.h>

#include <QColor>
#include <QJsonArray>

#include <vector>

namespace panel_test {
namespace {

// The reply of a command: its "Result", or kEmptyReply for an empty object.
const int kEmptyReply = 99;

struct step
{
    int command;
    // Null sends the command with an empty object.
    const char *data;
    // kEmptyReply is a marker for the test and not a value that a command returns.
    int result;
};

// The steps run in order on one panel, and the read-back is compared once after the last of them.
// A case about a middle state therefore has to end there.
struct json_case
{
    const char *name;
    std::vector<step> steps;
    const char *want; // 1001 "Data"
};

// In Version 1 the first two points are the arrow's start and end, and the polygon follows. Here
// the arrow runs from (0.5, 0.5) to (0.9, 0.5), and the last three points are a triangle.
const char *const kVersion1 =
    R"({"Version": 1, "Areas": [{"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1], [0.9, 0.1],
                                          [0.9, 0.9]]}]})";
// In Version 2 the list is the polygon alone. "DetectLineId" counts edges from 1, so 1 is the edge
// from the first point to the second.
const char *const kVersion2Square =
    R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.2], [0.8, 0.2], [0.8, 0.8], [0.2, 0.8]],
                                 "DetectLineId": 1}]})";
const char *const kSquareBack = R"([[0.2, 0.2], [0.8, 0.2], [0.8, 0.8], [0.2, 0.8]])";

// Builds the expected read-back, which carries no "Version" field; loadSquareWith() builds the
// matching input.
std::string squareWith(int detectLineId)
{
    return std::string(R"({"Areas": [{"Area": )") + kSquareBack + R"(, "DetectLineId": )" +
           std::to_string(detectLineId) + "}]}";
}

// A Version 2 load of the square with the given "DetectLineId" field (or
// none, for an empty field).
std::string loadSquareWith(const std::string &idField)
{
    // The field is pasted directly behind the point list, so a text that is not empty has to begin
    // with its own comma.
    return std::string(R"({"Version": 2, "Areas": [{"Area": )") + kSquareBack + idField + "}]}";
}

class RetrogradeJson : public direction_panel_test, public ::testing::WithParamInterface<json_case>
{
protected:
    // A fresh panel for each case, so an edge or area left by one case cannot reach the next.
    void SetUp() override { startPanel(MODULE_RETROGRADE); }
};

TEST_P(RetrogradeJson, ReadsBackWhatTheCommandsLeft)
{
    // A reply without a numeric "Result" reads as -7, which no step expects, so a missing field
    // fails instead of passing as 0. An expected empty reply is checked on its own, since it has
    // no result to compare.
    for (const step &s : GetParam().steps) {
        const QJsonObject reply = command(s.command, s.data ? parseJson(s.data) : QJsonObject());
        if (s.result == kEmptyReply)
            EXPECT_TRUE(reply.isEmpty()) << s.command << " " << jsonText(reply);
        else
            EXPECT_EQ(reply.value("Result").toInt(-7), s.result) << s.command;
    }
    EXPECT_EQ(jsonText(config()), jsonText(parseJson(GetParam().want)));
}

// These strings must stay above the case table: it keeps their c_str() pointers, and objects in
// one source file are initialized from top to bottom. Changing a string later could leave the
// table with a dead pointer.
const std::string kSquare0 = squareWith(0);
const std::string kSquare1 = squareWith(1);
const std::string kSquare2 = squareWith(2);
const std::string kSquare3 = squareWith(3);
const std::string kSquare4 = squareWith(4);
// Edge numbers wrap round the four edges: 6 is (6 - 1) % 4 + 1 = 2.
const std::string kLoadId6 = loadSquareWith(R"(, "DetectLineId": 6)");
const std::string kLoadId0 = loadSquareWith(R"(, "DetectLineId": 0)");
// A load without the field behaves like id 0. No edge is chosen, and the first switch leads to
// edge 1.
const std::string kLoadNoId = loadSquareWith("");
// The lowest int must load without trouble. One switch after it reads 2, the same as from id 1,
// whereas a switch from id 0 reads 1.
const std::string kLoadLowestId = loadSquareWith(R"(, "DetectLineId": -2147483648)");

const json_case kJsonCases[] = {
    {"Version1ListAsLoaded",
     {{CMD_SET_CONFIG, kVersion1, 0}},
     R"({"Areas": [{"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1], [0.9, 0.1], [0.9, 0.9]]},
                   {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]},
                   {"Area": [[0, 0], [0, 0]]}]})"},
    {"Version1ArrowOnly",
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.3, 0.4], [0.6, 0.7]]}]})", 0}},
     R"({"Areas": [{"Area": [[0.3, 0.4], [0.6, 0.7]]}, {"Area": [[0, 0], [0, 0]]},
                   {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]}]})"},
    {"Version1FiveEntriesKeepFour",
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{}, {}, {}, {}, {"Area": [[0.5, 0.5]]}]})", 0}},
     R"({"Areas": [{"Area": []}, {"Area": []},
                   {"Area": []}, {"Area": []}]})"},
    {"Version2Square", {{CMD_SET_CONFIG, kVersion2Square, 0}}, kSquare1.c_str()},
    {"Version2SecondEntryIgnored",
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.2], [0.8, 0.2], [0.8, 0.8],
                                                    [0.2, 0.8]], "DetectLineId": 1},
                                          {"Area": [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]]}]})",
       0}},
     kSquare1.c_str()},
    {"OneSwitchIsEdgeOne",
     {{CMD_SET_CONFIG, kVersion2Square, 0}, {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare2.c_str()},
    {"TwoSwitches",
     {{CMD_SET_CONFIG, kVersion2Square, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare3.c_str()},
    {"FourSwitchesBackToEdgeZero",
     {{CMD_SET_CONFIG, kVersion2Square, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare1.c_str()},
    {"LoadedEdgeWraps", {{CMD_SET_CONFIG, kLoadId6.c_str(), 0}}, kSquare2.c_str()},
    {"DetectLineIdZeroUntilSwitched", {{CMD_SET_CONFIG, kLoadId0.c_str(), 0}}, kSquare0.c_str()},
    {"DetectLineIdZeroThenSwitch",
     {{CMD_SET_CONFIG, kLoadNoId.c_str(), 0}, {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare1.c_str()},
    {"LowestDetectLineId",
     {{CMD_SET_CONFIG, kLoadLowestId.c_str(), 0}, {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare2.c_str()},
    // The zero-length first edge makes the paint layer refuse the whole area,
    // so no edge is on screen; the steps still go round the polygon's four.
    {"ZeroLengthEdgeStillSteps",
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.2], [0.2, 0.2], [0.8, 0.8], [0.2, 0.8]],
                                    "DetectLineId": 1}]})",
       0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0}},
     R"({"Areas": [{"Area": [[0.2, 0.2], [0.2, 0.2], [0.8, 0.8], [0.2, 0.8]],
                    "DetectLineId": 4}]})"},
    {"RefusedVersionChangesNothing",
     {{CMD_SET_CONFIG, kVersion2Square, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_SET_CONFIG,
       R"({"Version": 3, "Areas": [{"Area": [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]]}]})", -1},
      {CMD_SWITCH_DIRECTION, nullptr, 0}},
     kSquare3.c_str()},
    {"MissingVersionRefused",
     {{CMD_SET_CONFIG, kVersion1, 0}, {CMD_SET_CONFIG, "{}", -1}},
     R"({"Areas": [
        {"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1], [0.9, 0.1], [0.9, 0.9]]},
        {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]}]})"},
    {"FullAreaOutsideVersion2",
     {{CMD_SET_CONFIG, kVersion1, 0}, {CMD_FULL_AREA, nullptr, kEmptyReply}},
     R"({"Areas": [
        {"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1], [0.9, 0.1], [0.9, 0.9]]},
        {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]}, {"Area": [[0, 0], [0, 0]]}]})"},
    {"FullAreaVersion2",
     {{CMD_SET_CONFIG, kVersion2Square, 0},
      {CMD_SWITCH_DIRECTION, nullptr, 0},
      {CMD_FULL_AREA, nullptr, 0}},
     R"({"Areas": [{"Area": [[0, 0], [0, 1], [1, 1], [1, 0]], "DetectLineId": 2}]})"},
    {"ClearKeepsTheArea",
     {{CMD_SET_CONFIG, kVersion2Square, 0}, {CMD_CLEAR, nullptr, 0}},
     R"({"Areas": [{"Area": [], "DetectLineId": 1}]})"},
    {"NothingBeforeALoad",
     {{CMD_FULL_AREA, nullptr, kEmptyReply}, {CMD_SWITCH_DIRECTION, nullptr, 0}},
     R"({"Areas": []})"},
    {"OutsideThePictureClamped",
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[-0.5, 0.2], [1.5, 0.2], [0.8, 2],
                                                    [0.3337, 0.8]], "DetectLineId": 1}]})",
       0}},
     R"({"Areas": [{"Area": [[0, 0.2], [1, 0.2], [0.8, 1], [0.333, 0.8]],
                    "DetectLineId": 1}]})"},
    {"OtherCommand", {{CMD_SET_MIN_SIZE, nullptr, kEmptyReply}}, R"({"Areas": []})"},
};

// The names become test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Commands, RetrogradeJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<json_case> &info) {
                             return std::string(info.param.name);
                         });

class RetrogradeDrawing : public direction_panel_test
{
protected:
    void SetUp() override
    {
        startPanel(MODULE_RETROGRADE);
        // The cast gives null if the module id produced another kind of panel. The check stops the
        // test before anything uses the pointer.
        widget = qobject_cast<RetrogradeWidget *>(panel);
        ASSERT_NE(widget, nullptr);
    }

    const RetrogradeDirection &rec(int i = 0) const { return widget->directions().at(i); }
    // Line unit i joins point i to the next one, and the last unit is the closing edge. The index
    // starts at 0, one below the matching "DetectLineId". The area must have been drawn, or at()
    // has no entry to return.
    QColor edgeColor(int i) const { return paint()->unitColor(widget->areaPaintIds().at(0).at(i)); }

    // A Version 1 triangle closed by the mouse, which starts its arrow.
    void drawTriangleForArrow()
    {
        // Leaves the panel with the arrow pending: its start is the centroid (0.5, 0.416), from
        // (0.25 + 0.25 + 0.75) / 3, and the cursor rests on the third corner. Callers go on from
        // there with a move, a click or a selection.
        command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": []})"));
        leftClick(at(0.25, 0.25));
        leftClick(at(0.75, 0.25));
        leftClick(at(0.5, 0.75));
        rightClick(at(0.5, 0.75));
    }

    RetrogradeWidget *widget = nullptr;
};

TEST_F(RetrogradeDrawing, Version2SquareMarksEdgeZero)
{
    command(CMD_SET_CONFIG, parseJson(kVersion2Square));
    // A sits at the middle of the square. B lies 0.08 outside the middle of the detect edge: the
    // top edge is at 0.2, so B is at 0.12.
    EXPECT_EQ(textAt(rec().labelAId), "(500, 499)");
    EXPECT_EQ(textAt(rec().labelBId), "(500, 120)");
    ASSERT_EQ(widget->areaPaintIds().at(0).size(), 4);
    EXPECT_EQ(edgeColor(0), QColor(Qt::green));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(edgeColor(i), QColor(Qt::red)) << i;
}

TEST_F(RetrogradeDrawing, SwitchCrossesTheNextEdge)
{
    command(CMD_SET_CONFIG, parseJson(kVersion2Square));
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(textAt(rec().labelAId), "(500, 499)");
    // The right edge is at 0.8, so B moves to 0.88, level with the edge's middle, while A keeps
    // its place.
    EXPECT_EQ(textAt(rec().labelBId), "(880, 500)");
    EXPECT_EQ(edgeColor(0), QColor(Qt::red));
    EXPECT_EQ(edgeColor(1), QColor(Qt::green));
    // Two more switches go from the second edge past the third to the fourth, which is the closing
    // one.
    command(CMD_SWITCH_DIRECTION);
    command(CMD_SWITCH_DIRECTION);
    // The closing edge runs from the first point to the last: B left of it.
    EXPECT_EQ(textAt(rec().labelBId), "(120, 500)");
    EXPECT_EQ(edgeColor(3), QColor(Qt::green));
}

TEST_F(RetrogradeDrawing, DetectLineIdZeroDrawsNoB)
{
    command(CMD_SET_CONFIG, parseJson(loadSquareWith("").c_str()));
    EXPECT_EQ(textAt(rec().labelAId), "(500, 499)");
    // A label id of 0 means that nothing is drawn. With no edge chosen there is no side to put B
    // on, and no edge turns green.
    EXPECT_EQ(rec().labelBId, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(edgeColor(i), QColor(Qt::red)) << i;
}

TEST_F(RetrogradeDrawing, CollinearPointsKeepTheLabelsInThePicture)
{
    // The points lie on one line, so the area has no inside to tell the sides of an edge apart.
    // The first edge runs from 0.1 to 0.5, and B is placed by its middle, 0.3.
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": [{"Area": [[0.1, 0.5], [0.5, 0.5],
                                                                   [0.9, 0.5]],
                                                         "DetectLineId": 1}]})"));
    EXPECT_EQ(textAt(rec().labelAId), "(500, 500)");
    // 0.5 - 0.42 truncates to 0.08, 0.5 - 0.58 to 0.079: the upper side is
    // the farther one.
    EXPECT_EQ(textAt(rec().labelBId), "(300, 420)");
}

TEST_F(RetrogradeDrawing, Version1LabelsTheLoadedArrow)
{
    command(CMD_SET_CONFIG, parseJson(kVersion1));
    EXPECT_EQ(textAt(rec().labelAId), "(500, 500)");
    EXPECT_EQ(textAt(rec().labelBId), "(900, 500)");
    // A loaded arrow shows through its two labels; the line unit exists while the mouse is drawing
    // it.
    EXPECT_EQ(rec().arrowId, 0);
    EXPECT_EQ(logCount("Version 1 not support this operaion."), 0);
    // The switch has no edge to move in Version 1, so it logs and B stays at the arrow's end.
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(logCount("Version 1 not support this operaion."), 1);
    EXPECT_EQ(textAt(rec().labelBId), "(900, 500)");
}

TEST_F(RetrogradeDrawing, OnlyTheCurrentAreaShowsItsDirection)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": [
                {"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1], [0.9, 0.1], [0.9, 0.9]]},
                {"Area": [[0.2, 0.3], [0.4, 0.6], [0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]}]})"));
    // Selecting area 1 takes the labels of area 0 away, ids back to 0, and puts new ones at the
    // first two points of area 1.
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}});
    EXPECT_EQ(rec(0).labelAId, 0);
    EXPECT_EQ(rec(0).labelBId, 0);
    EXPECT_EQ(textAt(rec(1).labelAId), "(200, 300)");
    EXPECT_EQ(textAt(rec(1).labelBId), "(400, 600)");
}

TEST_F(RetrogradeDrawing, RefusedLoadLogsAndKeepsTheDrawing)
{
    command(CMD_SET_CONFIG, parseJson(kVersion2Square));
    // The ids are saved before the refused load. Finding the same ids afterwards shows that the
    // labels were left alone and not drawn again at the same place.
    const int a = rec().labelAId;
    const int b = rec().labelBId;
    EXPECT_EQ(command(CMD_SET_CONFIG, parseJson(R"({"Version": 7})")).value("Result").toInt(), -1);
    EXPECT_EQ(logCount("version 7 is not support."), 1);
    EXPECT_EQ(widget->version(), 2);
    EXPECT_EQ(rec().labelAId, a);
    EXPECT_EQ(rec().labelBId, b);
    EXPECT_EQ(edgeColor(0), QColor(Qt::green));
}

TEST_F(RetrogradeDrawing, FullAreaOutsideVersion2Logs)
{
    command(CMD_SET_CONFIG, parseJson(kVersion1));
    // The empty reply sets this refusal apart from a failed load, which answers with -1.
    EXPECT_TRUE(command(CMD_FULL_AREA).isEmpty());
    EXPECT_EQ(logCount("mVersion 1 not support draw full."), 1);
}

// ---- the mouse ----

TEST_F(RetrogradeDrawing, Version1PolygonThenArrowByMouse)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": []})"));
    // The three pixels are (0.25, 0.25), (0.75, 0.25) and (0.5, 0.75) of the 640 x 360 preview.
    leftClick(QPoint(160, 90));
    leftClick(QPoint(480, 90));
    leftClick(QPoint(320, 270));
    // The right click lies away from the third corner to show that it adds no point. It does set
    // the arrow's first end: 400 / 640 is 0.625 and 300 / 360 is 0.833.
    rightClick(QPoint(400, 300));
    // The polygon is closed; the arrow runs from its centroid to the cursor.
    ASSERT_TRUE(widget->isDrawingArrow());
    EXPECT_EQ(lineOf(rec().arrowId), "(500, 416)-(625, 833)");
    // No button is held, so the arrow's end follows a plain hover until the next press.
    moveTo(at(0.9, 0.5), Qt::NoButton);
    EXPECT_EQ(lineOf(rec().arrowId), "(500, 416)-(900, 500)");
    EXPECT_EQ(paint()->unitColor(rec().arrowId), QColor(Qt::red));
    press(at(0.9, 0.5), Qt::LeftButton);
    release(at(0.9, 0.5), Qt::LeftButton);
    EXPECT_FALSE(widget->isDrawingArrow());
    // Once the end is fixed the line goes, and the two labels mark the arrow from then on.
    EXPECT_EQ(rec().arrowId, 0);
    EXPECT_EQ(textAt(rec().labelAId), "(500, 416)");
    EXPECT_EQ(textAt(rec().labelBId), "(900, 500)");
    // The arrow's two points are written before the polygon's three, although it was drawn last.
    // This is the order that a Version 1 load expects.
    EXPECT_EQ(jsonText(config().value("Areas").toArray().at(0).toObject()),
              jsonText(parseJson(R"({"Area": [[0.5, 0.416], [0.9, 0.5], [0.25, 0.25],
                                              [0.75, 0.25], [0.5, 0.75]]})")));
    // The area is complete: further clicks draw nothing.
    leftClick(QPoint(10, 10));
    // Five points before and after: neither click starts a new polygon or a new arrow.
    rightClick(QPoint(20, 20));
    EXPECT_EQ(config().value("Areas").toArray().at(0).toObject().value("Area").toArray().size(), 5);
}

TEST_F(RetrogradeDrawing, ArrowEndStaysInThePicture)
{
    drawTriangleForArrow();
    // The position lies right of and above the panel, and each coordinate is held at its own edge.
    moveTo(QPoint(900, -40), Qt::NoButton);
    EXPECT_EQ(lineOf(rec().arrowId), "(500, 416)-(1000, 0)");
}

TEST_F(RetrogradeDrawing, SelectingAnotherAreaEndsTheArrow)
{
    drawTriangleForArrow();
    ASSERT_TRUE(widget->isDrawingArrow());
    // The arrow belongs to area 0, so it must not stay pending and take the next press, which is
    // meant for area 2.
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 2}});
    EXPECT_FALSE(widget->isDrawingArrow());
    EXPECT_EQ(rec(0).arrowId, 0);
    // The next press draws area 2, not the arrow.
    leftClick(at(0.1, 0.1));
    // One pending point means that the click began a polygon in the selected area.
    EXPECT_EQ(drawer()->tmpPoints().size(), 1);
}

TEST_F(RetrogradeDrawing, PointLimitEndsThePolygonAndStartsTheArrow)
{
    // "SupportPointNum" is the point limit, so the fourth left click closes the polygon and starts
    // the arrow with no right click.
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "SupportPointNum": 4, "Areas": []})"));
    leftClick(at(0.25, 0.25));
    leftClick(at(0.75, 0.25));
    leftClick(at(0.75, 0.75));
    EXPECT_FALSE(widget->isDrawingArrow());
    leftClick(at(0.25, 0.75));
    ASSERT_TRUE(widget->isDrawingArrow());
    EXPECT_EQ(drawer()->areas().at(0).size(), 4);
    // The arrow starts at the middle of the square and ends at the click that closed it, without a
    // further move.
    EXPECT_EQ(lineOf(rec().arrowId), "(500, 500)-(250, 750)");
    leftClick(at(0.5, 0.1));
    EXPECT_EQ(textAt(rec().labelBId), "(500, 100)");
}

TEST_F(RetrogradeDrawing, ScalesGiveEachAreaItsBox)
{
    command(CMD_SET_CONFIG,
            parseJson(R"({"Version": 1, "Areas": [{"Scale": 2500}, {"Scale": 10000}]})"));
    // Four boxes for two loaded entries, since Version 1 fills up to four areas. The drawn lines
    // belong to the current area's box alone.
    ASSERT_EQ(drawer()->sizeBoxes().size(), 4);
    EXPECT_EQ(drawer()->sizeBoxes().at(0),
              ratio_rect({250, 1000}, {250, 1000}, {500, 1000}, {500, 1000}));
    EXPECT_EQ(drawer()->sizeBoxIds().size(), 4);
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}});
    EXPECT_EQ(drawer()->sizeBoxes().at(1), ratio_rect::whole());
    // Zero takes the box of the selected area 1 off the screen.
    command(CMD_SET_SCALE, QJsonObject{{"Scale", 0}});
    EXPECT_TRUE(drawer()->sizeBoxIds().isEmpty());
    // Scales are not written back.
    EXPECT_FALSE(config().value("Areas").toArray().at(0).toObject().contains("Scale"));
}

TEST_F(RetrogradeDrawing, Version2SquareByMouse)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": []})"));
    leftClick(at(0.2, 0.2));
    leftClick(at(0.8, 0.2));
    leftClick(at(0.8, 0.8));
    leftClick(at(0.2, 0.8));
    // A right click in the middle closes the polygon without adding that place as a corner. In
    // Version 2 no arrow follows, because the direction comes from an edge.
    rightClick(at(0.5, 0.5));
    EXPECT_FALSE(widget->isDrawingArrow());
    // A polygon drawn by hand starts with edge 1 as its detect edge, without a switch.
    EXPECT_EQ(jsonText(config()), jsonText(parseJson(squareWith(1).c_str())));
    EXPECT_EQ(textAt(rec().labelBId), "(500, 120)");
    EXPECT_EQ(edgeColor(0), QColor(Qt::green));
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(jsonText(config()), jsonText(parseJson(squareWith(2).c_str())));
}

TEST_F(RetrogradeDrawing, PixelReadsAsItsFraction)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": []})"));
    // 320 / 640 and 90 / 360 must read back as exactly 0.5 and 0.25; a pixel position that was off
    // by one would show in the thousandths.
    leftClick(QPoint(320, 90));
    leftClick(QPoint(480, 270));
    leftClick(QPoint(160, 270));
    rightClick(QPoint(160, 270));
    EXPECT_EQ(jsonText(config()),
              jsonText(parseJson(R"({"Areas": [{"Area": [[0.5, 0.25], [0.75, 0.75],
                                                          [0.25, 0.75]], "DetectLineId": 1}]})")));
}

} // namespace
} // namespace panel_test
