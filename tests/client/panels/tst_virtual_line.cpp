// The line-crossing rule panel: lines drawn with the mouse and loaded, their
// sides A and B, the Version 2 arrow, flips and read-back.
#include "direction_fixture.h"

#include <client/common/module_factory.h>
#include <client/overlay/PaintController.h>
#include <client/panels/VirtualLineWidget.h>

#include <QColor>
#include <QJsonArray>

#include <vector>

namespace panel_test {
namespace {

// Each test loads a configuration, clicks or sends commands, then compares the widget's direction
// records, the painted items and the JSON it reads back. Coordinates are fractions of the picture
// in JSON and whole thousandths in the painted texts, so 0.5 appears as 500.
class VirtualLine : public direction_panel_test
{
protected:
    void SetUp() override
    {
        // The panel has to be started first, because the cast below works on the pointer this
        // leaves in the base fixture. A fatal failure here skips the test body, so tests use
        // widget without checking it.
        startPanel(MODULE_VIRTUALLINE);
        widget = qobject_cast<VirtualLineWidget *>(panel);
        ASSERT_NE(widget, nullptr);
    }

    // Looks the record up anew on each call, so an expectation written after a command sees what
    // that command left.
    const VirtualLineDirection &rec(int i = 0) const { return widget->directions().at(i); }
    // Keeps the order of arrowIds: the shaft comes first, then the two strokes of the head. The
    // flip tests rely on this when they look at front() alone.
    std::vector<std::string> arrow() const
    {
        std::vector<std::string> lines;
        for (int id : rec().arrowIds)
            lines.push_back(lineOf(id));
        return lines;
    }
    // Loading Version 2 without areas comes first, so the two clicks begin a new line. It runs
    // from (200, 500) to (800, 500), with its middle at (500, 500).
    void drawHorizontalLine()
    {
        command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": []})"));
        leftClick(at(0.2, 0.5));
        leftClick(at(0.8, 0.5));
    }

    VirtualLineWidget *widget = nullptr;
};

TEST_F(VirtualLine, Version2LineByMouseArrowUp)
{
    drawHorizontalLine();
    // The second click reaches the line's two points and ends it.
    EXPECT_EQ(drawer()->drawState(), 0);
    EXPECT_EQ(pointText(rec().p0), "(500, 500)");
    EXPECT_EQ(pointText(rec().p1), "(500, 400)");
    EXPECT_EQ(pointText(rec().p2), "(500, 600)");
    EXPECT_EQ(arrow(), (std::vector<std::string>{"(500, 500)-(500, 400)", "(509, 417)-(500, 400)",
                                                 "(490, 417)-(500, 400)"}));
    for (int id : rec().arrowIds)
        EXPECT_EQ(paint()->unitColor(id), QColor(Qt::blue));
    // Label A sits 50 left of and 20 below the middle of the line, label B 20 right of and 50
    // above the arrow tip.
    EXPECT_EQ(textAt(rec().labelAId), "(450, 520)");
    EXPECT_EQ(textAt(rec().labelBId), "(520, 350)");
    EXPECT_EQ(paint()->unitColor(rec().labelAId), QColor(Qt::blue));
    // Version 2 reads back a single area without PointA, and PointB is the arrow tip: (500, 400)
    // becomes [0.5, 0.4].
    EXPECT_EQ(jsonText(config()),
              jsonText(parseJson(R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                "PointB": [0.5, 0.4]}]})")));
}

TEST_F(VirtualLine, FlipTurnsTheArrowDown)
{
    drawHorizontalLine();
    // A flip mirrors the tip across the line, from y 400 to y 600, and leaves the line's own
    // points alone. The second flip below must restore the first state exactly.
    EXPECT_EQ(command(CMD_SWITCH_DIRECTION).value("Result").toInt(), 0);
    EXPECT_EQ(arrow().front(), "(500, 500)-(500, 600)");
    EXPECT_EQ(jsonText(config()),
              jsonText(parseJson(R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                "PointB": [0.5, 0.6]}]})")));
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(arrow().front(), "(500, 500)-(500, 400)");
}

TEST_F(VirtualLine, Version2TakesTwoPointsWhateverSupportPointNum)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "SupportPointNum": 6, "Areas": []})"));
    // The limit is 2 although the load asks for 6, so the second click already ends the line and
    // the third adds no point to it.
    EXPECT_EQ(drawer()->maxPoints(), 2);
    leftClick(at(0.2, 0.5));
    leftClick(at(0.8, 0.5));
    leftClick(at(0.8, 0.9));
    EXPECT_EQ(config().value("Areas").toArray().at(0).toObject().value("Area").toArray().size(), 2);
}

TEST_F(VirtualLine, Version1PolylineByMouse)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": []})"));
    leftClick(at(0.1, 0.1));
    leftClick(at(0.3, 0.1));
    leftClick(at(0.3, 0.9));
    // The right click ends the polyline without adding its own position, which is why the area
    // read back below has three points and not four.
    rightClick(at(0.6, 0.6));
    // The sides belong to the segment from (300, 100) to (300, 900). Its middle is (300, 500), and
    // 100 units to either side give x 200 and 400; the left one is expected as 199.
    EXPECT_EQ(pointText(rec().p0), "(199, 500)");
    EXPECT_EQ(pointText(rec().p1), "(400, 500)");
    EXPECT_EQ(textAt(rec().labelAId), "(149, 450)");
    EXPECT_EQ(textAt(rec().labelBId), "(420, 520)");
    EXPECT_TRUE(rec().arrowIds.isEmpty());
    const QJsonArray areas = config().value("Areas").toArray();
    // Version 1 reads back four areas even when one is drawn; the rest come out empty.
    ASSERT_EQ(areas.size(), 4);
    EXPECT_EQ(jsonText(areas.at(0).toObject()),
              jsonText(parseJson(R"({"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.9]],
                                     "PointA": [0.199, 0.5], "PointB": [0.4, 0.5]})")));
    // In Version 1 a flip exchanges the two side points as they are, so the 199 moves across
    // unchanged instead of being worked out again.
    command(CMD_SWITCH_DIRECTION);
    EXPECT_EQ(pointText(rec().p0), "(400, 500)");
    EXPECT_EQ(pointText(rec().p1), "(199, 500)");
}

// One load, the commands sent after it in order, and the configuration expected at the end.
struct load_case
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    const char *load;
    std::vector<int> commands;
    // Parsed before the comparison, so spacing and key order don't matter, but a Version 1 case
    // must spell out all four areas.
    const char *want;
};

// Adds the parameter to the existing fixture in a class of its own, so the plain tests on
// VirtualLine need no parameter.
class VirtualLineJson : public VirtualLine, public ::testing::WithParamInterface<load_case>
{
};

TEST_P(VirtualLineJson, ReadsBackWhatTheCommandsLeft)
{
    EXPECT_EQ(command(CMD_SET_CONFIG, parseJson(GetParam().load)).value("Result").toInt(), 0);
    // Replies are not checked here, which lets a case send a command the panel doesn't know and
    // still compare the configuration afterwards.
    for (int c : GetParam().commands)
        command(c);
    EXPECT_EQ(jsonText(config()), jsonText(parseJson(GetParam().want)));
}

// A Version 2 tip only chooses a side: 0.62 lies 0.02 from 0.6 and 0.22 from 0.4, so 0.6 is read
// back, not 0.62. Version 1 sides are kept as loaded. In the last case the line's ends are clamped
// to [0, 0.5] and [0.8, 1] before the sides are worked out.
const load_case kLoadCases[] = {
    {"Version2TipPicksTheNearerSide",
     R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.62]}]})",
     {},
     R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.6]}]})"},
    {"Version2TipThenFlip",
     R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.62]}]})",
     {402},
     R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.4]}]})"},
    {"Version2WritesNoPointA",
     R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointA": [0.1, 0.1],
                                  "PointB": [0.5, 0.4]}]})",
     {},
     R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.4]}]})"},
    {"Version1LoadedSidesKept",
     R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.9]],
                                  "PointA": [0.05, 0.95], "PointB": [0.7, 0.2]}]})",
     {},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.9]], "PointA": [0.05, 0.95],
                    "PointB": [0.7, 0.2]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]}]})"},
    {"Version1LoadedSidesFlipped",
     R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.9]],
                                  "PointA": [0.05, 0.95], "PointB": [0.7, 0.2]}]})",
     {402},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1], [0.3, 0.9]], "PointA": [0.7, 0.2],
                    "PointB": [0.05, 0.95]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]}]})"},
    {"Version1ClearForgetsTheSides",
     R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1]], "PointA": [0.2, 0.05],
                                  "PointB": [0.2, 0.2]}]})",
     {400},
     R"({"Areas": [{"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]},
                   {"Area": [], "PointA": [0, 0], "PointB": [0, 0]}]})"},
    {"FullAreaIsNotACommand",
     R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.4]}]})",
     {401},
     R"({"Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.4]}]})"},
    // The tip read as (0.333, 0) is nearer to (0.433, 0.656) than to
    // (0.367, 0.844), the two sides of the slanted line.
    {"OutsideThePictureClamped",
     R"({"Version": 2, "Areas": [{"Area": [[-1, 0.5], [0.8, 7]], "PointB": [0.3337, -2]}]})",
     {},
     R"({"Areas": [{"Area": [[0, 0.5], [0.8, 1]], "PointB": [0.433, 0.656]}]})"},
};

INSTANTIATE_TEST_SUITE_P(Commands, VirtualLineJson, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<load_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(VirtualLine, LoadedVersion2TipDrawsTheArrowDown)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                         "PointB": [0.5, 0.62]}]})"));
    // The table checks only the JSON for this load; here the painted shaft must point to the
    // chosen side too.
    EXPECT_EQ(arrow().front(), "(500, 500)-(500, 600)");
}

TEST_F(VirtualLine, Version1MissingSideShowsNoLabel)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1]],
                                                         "PointB": [0.2, 0.2]}]})"));
    // An id of 0 means that no label is painted. Side B is still shown, its label 20 right of and
    // 20 below (200, 200).
    EXPECT_EQ(rec().labelAId, 0);
    EXPECT_EQ(textAt(rec().labelBId), "(220, 220)");
}

TEST_F(VirtualLine, SelectingAnAreaShowsItsOwnSides)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "Areas": [
        {"Area": [[0.1, 0.1], [0.3, 0.1]], "PointA": [0.2, 0.05], "PointB": [0.2, 0.2]},
        {"Area": [[0.5, 0.5], [0.9, 0.5]], "PointA": [0.7, 0.4], "PointB": [0.7, 0.6]}]})"));
    EXPECT_NE(rec(0).labelAId, 0);
    // AreaId counts from zero, so 1 is the second area. Selecting it takes the first area's labels
    // off the picture, leaving their ids 0.
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}});
    EXPECT_EQ(rec(0).labelAId, 0);
    EXPECT_EQ(rec(0).labelBId, 0);
    EXPECT_EQ(pointText(rec(1).p0), "(700, 400)");
    EXPECT_NE(rec(1).labelAId, 0);
    EXPECT_NE(rec(1).labelBId, 0);
}

TEST_F(VirtualLine, RefusedVersionChangesNothing)
{
    const char *load = R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1]],
                                                   "PointA": [0.2, 0.05], "PointB": [0.2, 0.2]}]})";
    command(CMD_SET_CONFIG, parseJson(load));
    // Taken before the refused load, whose empty Areas would wipe the line if any of it were
    // applied.
    const std::string before = jsonText(config());
    const int labelA = rec().labelAId;
    EXPECT_EQ(command(CMD_SET_CONFIG, parseJson(R"({"Version": 0, "Areas": []})"))
                  .value("Result")
                  .toInt(),
              -1);
    EXPECT_EQ(logCount("version 0 is not support."), 1);
    EXPECT_EQ(widget->version(), 1);
    EXPECT_EQ(jsonText(config()), before);
    // The same id shows that the label was not removed and painted again.
    EXPECT_EQ(rec().labelAId, labelA);
}

TEST_F(VirtualLine, ScaleDrawsTheCurrentAreasBox)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]],
                                                         "Scale": 2500}]})"));
    // The box is made of four painted items. A negative scale takes them all away.
    EXPECT_EQ(drawer()->sizeBoxIds().size(), 4);
    command(CMD_SET_SCALE, QJsonObject{{"Scale", -5}});
    EXPECT_TRUE(drawer()->sizeBoxIds().isEmpty());
}

TEST_F(VirtualLine, Version1PointLimit)
{
    command(CMD_SET_CONFIG, parseJson(R"({"Version": 1, "SupportPointNum": 3, "Areas": []})"));
    leftClick(at(0.1, 0.1));
    leftClick(at(0.3, 0.1));
    // This third click reaches SupportPointNum and ends the polyline by itself. The sides are then
    // placed as after a right click, hence the same (199, 500).
    leftClick(at(0.3, 0.9));
    EXPECT_EQ(drawer()->areas().at(0).size(), 3);
    EXPECT_EQ(pointText(rec().p0), "(199, 500)");
}

TEST_F(VirtualLine, FullAreaAnsweredEmpty)
{
    // The reply is an empty object without even a Result, and the refusal shows only in the log.
    EXPECT_TRUE(command(CMD_FULL_AREA).isEmpty());
    EXPECT_EQ(logCount("Unknow cmd 401."), 1);
}

} // namespace
} // namespace panel_test
