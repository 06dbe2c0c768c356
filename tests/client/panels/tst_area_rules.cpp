// The area rule modules (absence, loitering, intrusion, violation, plate,
// person-vehicle-pet) over the stand-in recorder: the page's JSON loaded,
// refused and read back, and areas drawn by the mouse on a 640 x 360 preview.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/PlateWidget.h>
#include <client/panels/PvpWidget.h>
#include <client/panels/RegionDrawerWidget.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace panel_test {
namespace {

QJsonObject parse(const char *text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

std::string show(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// One request of a case. A wantResult of -9 means that the reply has no "Result" at all: the test
// reads it with toInt(-9), so a missing key turns into that value. In the table, 0 stands for
// accepted and -1 for refused.
struct step
{
    int command;
    const char *data; // JSON, or null for {}
    int wantResult;   // "Result" of the reply
};

// One table row: the steps run in order on one module, each on the state the last one left, and
// the checks look at the end state. This is how a refused load is tested: a good load, then a bad
// one, with the good one's areas as want.
struct json_case
{
    // Becomes the test's name suffix, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    int type;
    std::vector<step> steps;
    const char *want; // the 1001 "Data" after the steps
    // Extra checks, -1 for none: the mouse's point limit and the number of
    // size-box lines on screen.
    int wantMaxPoints;
    // A size box on screen is four lines, so the rows use 4 for a shown box and 0 for a hidden
    // one.
    int wantBoxLines;
};

class AreaRuleJson : public panel_test_base, public ::testing::WithParamInterface<json_case>
{
protected:
    // Starts channel 1 before the steps; a failed assertion here skips the test body. In
    // StartRemovesTheAreas the step is therefore a second start, on channel 2, after areas were
    // loaded.
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    }

    // Null when the panel is not a RegionDrawerWidget, so a row may set wantMaxPoints or
    // wantBoxLines only for a module whose panel is one.
    RegionDrawerWidget *region() const { return qobject_cast<RegionDrawerWidget *>(panel); }
};

// Each step's result is checked with EXPECT, so after a wrong reply the remaining steps and the
// read-back still run and show what state the module ended in.
TEST_P(AreaRuleJson, ReadsBackTheConfiguration)
{
    const json_case &c = GetParam();
    for (const step &s : c.steps) {
        const QJsonObject reply = command(s.command, s.data ? parse(s.data) : QJsonObject());
        EXPECT_EQ(reply.value("Result").toInt(-9), s.wantResult)
            << "command " << s.command << ": " << show(reply);
    }
    const QJsonObject got = config();
    EXPECT_EQ(got, parse(c.want)) << show(got);
    if (c.wantMaxPoints >= 0) {
        EXPECT_EQ(region()->maxPoints(), c.wantMaxPoints);
    }
    if (c.wantBoxLines >= 0) {
        EXPECT_EQ(region()->sizeBoxIds().size(), c.wantBoxLines);
    }
}

const char *const kTwoAreas =
    R"({"Version": 2, "Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]},
                                {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]}]})";
const char *const kTwoAreasBack =
    R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]},
                  {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]}]})";

// Loads are cut down to thousandths, and the plate and PVP modules scale them back to a reference
// size with rounding. PvpTruncationLosesOneUnit: 31/598 is 0.0518, kept as 51 thousandths; 51 *
// 598 / 1000 is 30.498 and reads back as 30. PlateFirstPointSetsTheReference: the first point
// makes the reference 704 x 576, so 5/10 comes back as 352/704 and 1/4 as 144/576. Area counts
// differ too: intrusion pads a load to four, violation keeps one, loitering takes those given but
// has at least one, absence pads to four for version 1 but not for version 2.
const json_case kJsonCases[] = {
    {"InvasionTwoEntriesGiveFourAreas",
     MODULE_INVASION,
     {{CMD_SET_CONFIG, kTwoAreas, 0}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]},
                   {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]},
                   {"Area": []}, {"Area": []}]})",
     20,
     -1},
    {"InvasionVersion1IsRefusedAndChangesNothing",
     MODULE_INVASION,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]}]})", 0},
      {CMD_SET_CONFIG, R"({"Version": 1, "SupportPointNum": 5, "Areas": [{"Area": [[0.2, 0.2]]}]})",
       -1}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]},
                   {"Area": []}, {"Area": []}, {"Area": []}]})",
     20,
     -1},
    {"StayVersion1IsRefused",
     MODULE_STAY,
     {{CMD_SET_CONFIG, kTwoAreas, 0}, {CMD_SET_CONFIG, R"({"Version": 1})", -1}},
     kTwoAreasBack,
     -1,
     -1},
    {"ViolationVersion3IsRefused",
     MODULE_VIOLATION,
     {{CMD_SET_CONFIG, kTwoAreas, 0}, {CMD_SET_CONFIG, R"({"Version": 3, "Areas": []})", -1}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]}]})",
     -1,
     -1},
    {"AbsentWithoutVersionIsRefused",
     MODULE_ABSENT,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]],
                                          "Scale": 2500}]})",
       0},
      {CMD_SET_CONFIG, R"({"Areas": []})", -1}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]},
                   {"Area": []}, {"Area": []}, {"Area": []}]})",
     -1,
     4},
    {"StayWithoutAreasHasOneEmptyArea",
     MODULE_STAY,
     {{CMD_SET_CONFIG, R"({"Version": 2})", 0}},
     R"({"Areas": [{"Area": []}]})",
     -1,
     -1},
    {"StayTakesEveryEntry", MODULE_STAY, {{CMD_SET_CONFIG, kTwoAreas, 0}}, kTwoAreasBack, -1, -1},
    {"ViolationKeepsOneArea",
     MODULE_VIOLATION,
     {{CMD_SET_CONFIG, kTwoAreas, 0}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.5, 0.1], [0.5, 0.5]]}]})",
     -1,
     -1},
    {"FractionIsTruncatedToThousandths",
     MODULE_VIOLATION,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[0.3337, 0.5], [0.9999, 0.0011]]}]})",
       0}},
     R"({"Areas": [{"Area": [[0.333, 0.5], [0.999, 0.001]]}]})",
     -1,
     -1},
    {"FractionOutsideThePictureIsClamped",
     MODULE_VIOLATION,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[-0.25, 1.75], [3e9, -3e9], [1e300, 0.5]]}]})", 0}},
     R"({"Areas": [{"Area": [[0, 1], [1, 0], [1, 0.5]]}]})",
     -1,
     -1},
    {"MissingCoordinatesReadAsZero",
     MODULE_INVASION,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[0.5], [], "x", [true, 0.5]]}]})", 0}},
     R"({"Areas": [{"Area": [[0.5, 0], [0, 0], [0, 0], [0, 0.5]]},
                   {"Area": []}, {"Area": []}, {"Area": []}]})",
     -1,
     -1},
    {"AbsentVersion1ScaleShowsTheBox",
     MODULE_ABSENT,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [], "Scale": 2500}]})", 0}},
     R"({"Areas": [{"Area": []}, {"Area": []}, {"Area": []}, {"Area": []}]})",
     20,
     4},
    {"AbsentAreaWithScaleZeroShowsNoBox",
     MODULE_ABSENT,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [], "Scale": 2500}]})", 0},
      {CMD_SELECT_AREA, R"({"AreaId": 1})", 0}},
     R"({"Areas": [{"Area": []}, {"Area": []}, {"Area": []}, {"Area": []}]})",
     -1,
     0},
    {"AbsentNegativeScaleShowsNoBox",
     MODULE_ABSENT,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [], "Scale": -2500}]})", 0}},
     R"({"Areas": [{"Area": []}]})",
     -1,
     0},
    {"Absent404SetsTheCurrentBox",
     MODULE_ABSENT,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": []}]})", 0},
      {CMD_SET_SCALE, R"({"Scale": 900})", 0}},
     R"({"Areas": [{"Area": []}]})",
     -1,
     4},
    {"WholePictureIsTheCurrentArea",
     MODULE_STAY,
     {{CMD_SET_CONFIG, kTwoAreas, 0}, {CMD_FULL_AREA, nullptr, 0}},
     R"({"Areas": [{"Area": [[0, 0], [0, 1], [1, 1], [1, 0]]},
                   {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]}]})",
     -1,
     -1},
    {"ClearEmptiesTheCurrentArea",
     MODULE_STAY,
     {{CMD_SET_CONFIG, kTwoAreas, 0}, {CMD_CLEAR, nullptr, 0}},
     R"({"Areas": [{"Area": []}, {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]}]})",
     -1,
     -1},
    {"StartRemovesTheAreas",
     MODULE_INVASION,
     {{CMD_SET_CONFIG, kTwoAreas, 0}, {CMD_START, R"({"Channel": 2})", 0}},
     R"({"Areas": []})",
     -1,
     -1},
    {"PlateQuadruplesReadBackExactly",
     MODULE_PLATE,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[5000, 10000, 2500, 10000], [7000, 10000, 3330, 10000],
                                            [1230, 10000, 9990, 10000]]}]})",
       0}},
     R"({"Areas": [{"Area": [[5000, 10000, 2500, 10000], [7000, 10000, 3330, 10000],
                             [1230, 10000, 9990, 10000]]}]})",
     -1,
     -1},
    {"PlateSevenTenths",
     MODULE_PLATE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[7, 10, 5, 10]]}]})", 0}},
     R"({"Areas": [{"Area": [[7, 10, 5, 10]]}]})",
     -1,
     -1},
    {"PlateFirstPointSetsTheReference",
     MODULE_PLATE,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[352, 704, 288, 576], [5, 10, 1, 4]]}]})", 0}},
     R"({"Areas": [{"Area": [[352, 704, 288, 576], [352, 704, 144, 576]]}]})",
     -1,
     -1},
    {"PlateBadSecondPointLeavesAllAsItWas",
     MODULE_PLATE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})", 0},
      {CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[352, 704, 288, 576], [1, 0, 1, 576]]}]})", -1}},
     R"({"Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})",
     -1,
     -1},
    {"PlateShortPointIsInvalid",
     MODULE_PLATE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})", 0},
      {CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": []}, {"Area": [[1, 2, 3]]}]})", -1}},
     R"({"Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})",
     -1,
     -1},
    {"PlateVersion1IsRefused",
     MODULE_PLATE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})", 0},
      {CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[352, 704, 288, 576]]}]})", -1}},
     R"({"Areas": [{"Area": [[5000, 10000, 2500, 10000]]}]})",
     -1,
     -1},
    {"PlatePointPastItsReferenceIsClamped",
     MODULE_PLATE,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[100, 100, 50, 100], [250, 100, -5, 100]]}]})", 0}},
     R"({"Areas": [{"Area": [[100, 100, 50, 100], [100, 100, 0, 100]]}]})",
     -1,
     -1},
    {"PlateEveryEntryIsAnArea",
     MODULE_PLATE,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[1, 2, 1, 2]]}, {}, {"Area": [[1, 4, 1, 4]]}]})", 0}},
     R"({"Areas": [{"Area": [[1, 2, 1, 2]]}, {"Area": []}, {"Area": [[1, 2, 1, 2]]}]})",
     -1,
     -1},
    {"PvpPointReadsBackExactly",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"PVPType": 3, "Areas": [{"Area": [[180, 598, 100, 398]]}]})", 0}},
     R"({"PVPType": 3, "Areas": [{"Area": [[180, 598, 100, 398]]}]})",
     8,
     -1},
    {"PvpTruncationLosesOneUnit",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"Areas": [{"Area": [[31, 598, 0, 398]]}]})", 0}},
     R"({"PVPType": 0, "Areas": [{"Area": [[30, 598, 0, 398]]}]})",
     -1,
     -1},
    {"PvpFirstPointSetsTheReference",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"Areas": [{"Area": [[960, 1920, 540, 1080], [299, 598, 99, 398]]}]})",
       0}},
     R"({"PVPType": 0, "Areas": [{"Area": [[960, 1920, 540, 1080], [960, 1920, 268, 1080]]}]})",
     -1,
     -1},
    {"PvpSupportPointNumZeroMeansTwenty",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"SupportPointNum": 0, "Areas": []})", 0}},
     R"({"PVPType": 0, "Areas": [{"Area": []}]})",
     20,
     -1},
    {"PvpBadThirdPointLeavesTypeAndPolygon",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"PVPType": 1, "Areas": [{"Area": [[180, 598, 100, 398]]}]})", 0},
      {CMD_SET_CONFIG, R"({"PVPType": 3, "SupportPointNum": 12,
                 "Areas": [{"Area": [[960, 1920, 540, 1080], [1, 2, 1, 2], [1, 2, 1, 0]]}]})",
       -1}},
     R"({"PVPType": 1, "Areas": [{"Area": [[180, 598, 100, 398]]}]})",
     8,
     -1},
    {"PvpMinimumSizeIsTheBox",
     MODULE_PVP,
     {{CMD_SET_CONFIG,
       R"({"Areas": [{"Area": [], "MinDetArea": {"Width": [50, 100], "Height": [25, 100]}}]})", 0}},
     R"({"PVPType": 0, "Areas": [{"Area": []}]})",
     -1,
     4},
    {"PvpMinimumSizeOfZeroScaleShowsNoBox",
     MODULE_PVP,
     {{CMD_SET_CONFIG,
       R"({"Areas": [{"Area": [], "MinDetArea": {"Width": [50, 0], "Height": [25, 100]}}]})", 0}},
     R"({"PVPType": 0, "Areas": [{"Area": []}]})",
     -1,
     0},
    {"PvpDirectionCommandsAreUnknown",
     MODULE_PVP,
     {{CMD_SET_CONFIG, R"({"Areas": []})", 0},
      {CMD_SWITCH_DIRECTION, nullptr, -9},
      {CMD_SET_SCALE, nullptr, -9}},
     R"({"PVPType": 0, "Areas": [{"Area": []}]})",
     -1,
     -1},
    {"PlateSelectIsUnknown",
     MODULE_PLATE,
     {{CMD_SELECT_AREA, nullptr, -9}, {CMD_SET_SCALE, nullptr, -9}},
     R"({"Areas": []})",
     -1,
     -1},
};

INSTANTIATE_TEST_SUITE_P(Load, AreaRuleJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<json_case> &info) {
                             return std::string(info.param.name);
                         });

// Loads whose values are checked beyond the JSON read back.
class AreaRuleValues : public panel_test_base
{
protected:
    // Called first in each test, since region() and the commands need the module; it leaves the
    // module in the same state as the SetUp of AreaRuleJson.
    void make(int type)
    {
        startRecorder(4);
        createModule(type);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    }
    RegionDrawerWidget *region() const { return qobject_cast<RegionDrawerWidget *>(panel); }
};

// A quotient that came out a hair under a whole thousandth would be truncated to the one below, so
// all 1001 multiples are tried. For i = 290, x is 2900/10000 and must be stored as 290, and y is
// 7100/10000 and must be stored as 710; over the 10000 reference they read back as 2900 and 7100.
TEST_F(AreaRuleValues, PlateQuotientsAreExactThousandths)
{
    make(MODULE_PLATE);
    // Every multiple of 10 on a 10000 reference, 100 points to a load (an
    // area holds at most 128).
    for (int first = 0; first <= 1000; first += 100) {
        QJsonArray points;
        // The second bound cuts the last load, where first is 1000, to the single point i = 1000.
        for (int i = first; i < first + 100 && i <= 1000; ++i)
            points.append(QJsonArray{i * 10, 10000, 10000 - i * 10, 10000});
        const QJsonObject data{{"Version", 2},
                               {"Areas", QJsonArray{QJsonObject{{"Area", points}}}}};
        ASSERT_EQ(command(CMD_SET_CONFIG, data).value("Result").toInt(), 0);
        const QVector<ratio_point> &area = region()->areas().at(0);
        // Equal sizes are asserted first, so the loop below can index area and compare each point
        // with the i it was built from.
        ASSERT_EQ(area.size(), points.size());
        for (int k = 0; k < area.size(); ++k) {
            const int i = first + k;
            ASSERT_EQ(area.at(k).x.num, i) << "x " << i * 10;
            ASSERT_EQ(area.at(k).y.num, 1000 - i) << "y " << 10000 - i * 10;
        }
        const QJsonArray back =
            config().value("Areas").toArray().at(0).toObject().value("Area").toArray();
        EXPECT_EQ(back, points);
    }
    auto *plate = qobject_cast<PlateWidget *>(panel);
    EXPECT_EQ(plate->refWidth(), 10000);
}

// 7/10 and 5/10 must be stored as 700 and 500 over a denominator of 1000, not over the 10 that the
// page sent.
TEST_F(AreaRuleValues, PlateSevenTenthsIsStoredAs700)
{
    make(MODULE_PLATE);
    command(CMD_SET_CONFIG, parse(R"({"Version": 2, "Areas": [{"Area": [[7, 10, 5, 10]]}]})"));
    ASSERT_EQ(region()->areas().size(), 1);
    const ratio_point p = region()->areas().at(0).at(0);
    EXPECT_EQ(p.x.num, 700);
    EXPECT_EQ(p.y.num, 500);
    EXPECT_EQ(p.x.den, 1000);
}

// The first point alone is valid and would make the reference 704 x 576; the second has a zero as
// its width reference. The load must be refused as a whole, so the reference is still the 10000 x
// 10000 that the module had before.
TEST_F(AreaRuleValues, PlateRefusedLoadKeepsTheReferenceSize)
{
    make(MODULE_PLATE);
    // Drops what creating and starting the module may have logged, so the count below is for this
    // load.
    clearLog();
    const QJsonObject reply = command(
        CMD_SET_CONFIG,
        parse(R"({"Version": 2, "Areas": [{"Area": [[352, 704, 288, 576], [1, 0, 1, 1]]}]})"));
    EXPECT_EQ(reply.value("Result").toInt(), -1);
    EXPECT_EQ(logCount("Invalid data"), 1);
    auto *plate = qobject_cast<PlateWidget *>(panel);
    EXPECT_EQ(plate->refWidth(), 10000);
    EXPECT_EQ(plate->refHeight(), 10000);
}

// The size becomes a box in thousandths in the middle of the picture, given as left, top, width,
// height. Width 50/100 is 500, which leaves (1000 - 500) / 2 = 250 at the left; height 25/100 is
// 250, which leaves (1000 - 250) / 2 = 375 at the top.
TEST_F(AreaRuleValues, PvpMinimumSizeBoxIsCentred)
{
    make(MODULE_PVP);
    command(CMD_SET_CONFIG, parse(R"({"Areas": [{"Area": []}]})"));
    EXPECT_TRUE(region()->sizeBoxIds().isEmpty());
    command(CMD_SET_MIN_SIZE,
            parse(R"({"MinDetArea": {"Width": [50, 100], "Height": [25, 100]}})"));
    ASSERT_EQ(region()->sizeBoxes().size(), 1);
    EXPECT_EQ(region()->sizeBoxes().at(0),
              ratio_rect({250, 1000}, {375, 1000}, {500, 1000}, {250, 1000}));
    EXPECT_EQ(region()->sizeBoxIds().size(), 4);
}

// The whole-picture command brings no reference of its own, so its corners read back over the one
// still held from the load: the full width gives 1920 and the full height 1080. The corners run
// from top left down, then right, then up.
TEST_F(AreaRuleValues, PvpReferenceOfTheFirstPointStaysUntilTheNextLoad)
{
    make(MODULE_PVP);
    command(CMD_SET_CONFIG, parse(R"({"Areas": [{"Area": [[960, 1920, 540, 1080]]}]})"));
    auto *pvp = qobject_cast<PvpWidget *>(panel);
    EXPECT_EQ(pvp->refWidth(), 1920);
    EXPECT_EQ(pvp->refHeight(), 1080);
    command(CMD_FULL_AREA);
    EXPECT_EQ(config(), parse(R"({"PVPType": 0, "Areas": [{"Area": [[0, 1920, 0, 1080],
        [0, 1920, 1080, 1080], [1920, 1920, 1080, 1080], [1920, 1920, 0, 1080]]}]})"));
}

TEST_F(AreaRuleValues, RefusedVersionLogsIt)
{
    make(MODULE_INVASION);
    clearLog();
    EXPECT_EQ(command(CMD_SET_CONFIG, parse(R"({"Version": 1})")).value("Result").toInt(), -1);
    EXPECT_EQ(logCount("version 1 is not support."), 1);
}

struct module_row
{
    const char *name;
    int type;
};

const module_row kModules[] = {
    {"Absent", MODULE_ABSENT},       {"Stay", MODULE_STAY}, {"Invasion", MODULE_INVASION},
    {"Violation", MODULE_VIOLATION}, {"Pvp", MODULE_PVP},   {"Plate", MODULE_PLATE},
};

std::string moduleName(const ::testing::TestParamInfo<module_row> &info)
{
    return info.param.name;
}

// Has no SetUp of its own: the tests create the module and do not send CMD_START, so they cover a
// panel that was given no channel.
class AreaRuleModule : public panel_test_base, public ::testing::WithParamInterface<module_row>
{
};

// With no load yet there is no area to fill, but the command still answers 0 and the log line is
// what tells the difference. The default of -9 keeps a reply without "Result" from passing as
// success.
TEST_P(AreaRuleModule, WholePictureBeforeAnyLoadLogsNoArea)
{
    startRecorder(4);
    createModule(GetParam().type);
    clearLog();
    EXPECT_EQ(command(CMD_FULL_AREA).value("Result").toInt(-9), 0);
    EXPECT_EQ(logCount("No area.\n"), 1);
}

// An unknown command gives {} with no "Result" key, which is what the -9 rows of kJsonCases rely
// on. CMD_SET_SPLIT_NUM is a named command that these modules do not handle, and it must end the
// same way as CMD_MODULE_UNKNOWN.
TEST_P(AreaRuleModule, UnknownCommandGetsAnEmptyReply)
{
    startRecorder(4);
    createModule(GetParam().type);
    EXPECT_TRUE(command(CMD_MODULE_UNKNOWN).isEmpty());
    EXPECT_TRUE(command(CMD_SET_SPLIT_NUM).isEmpty());
}

// metaObject() gives the most derived class that has Q_OBJECT, so a panel class without the macro
// would be compared under its base's name.
TEST_P(AreaRuleModule, ObjectNameIsTheClassName)
{
    startRecorder(4);
    createModule(GetParam().type);
    EXPECT_EQ(panel->objectName(), QString(panel->metaObject()->className()));
}

INSTANTIATE_TEST_SUITE_P(Modules, AreaRuleModule, ::testing::ValuesIn(kModules), moduleName);

// Drawing by mouse: a triangle in area 0 of each module, read back in the
// module's own form.
struct draw_case
{
    const char *name;
    int type;
    const char *load;
    const char *want;
};

class AreaRuleDrawing : public panel_test_base, public ::testing::WithParamInterface<draw_case>
{
protected:
    // Moves the pointer to p with no button held first, as a real click does, so the press does
    // not follow straight from the previous click's place.
    void click(const QPoint &p, Qt::MouseButton button)
    {
        moveTo(p, Qt::NoButton);
        press(p, button);
        release(p, button);
    }
};

TEST_P(AreaRuleDrawing, TriangleReadsBack)
{
    const draw_case &c = GetParam();
    startRecorder(4);
    createModule(c.type);
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    ASSERT_EQ(command(CMD_SET_CONFIG, parse(c.load)).value("Result").toInt(), 0);
    // Empties area 0, the current one after a load, so the clicks start a new polygon; the other
    // loaded areas stay and must read back untouched.
    command(CMD_CLEAR);
    click(QPoint(320, 90), Qt::LeftButton);
    click(QPoint(480, 270), Qt::LeftButton);
    click(QPoint(160, 270), Qt::LeftButton);
    // The right click finishes the polygon without adding a point: the wanted areas have three.
    click(QPoint(160, 270), Qt::RightButton);
    EXPECT_EQ(config(), parse(c.want)) << show(config());
}

// The want column shows one triangle in each module's form. Plate keeps the 10000 reference from
// its load, so 0.75 reads 7500. Pvp loads no point and reads over 598 x 398: 0.75 * 598 = 448.5 is
// rounded to 449 and 0.25 * 398 = 99.5 to 100. Violation is loaded without areas and still has an
// empty one to draw in.
const draw_case kDrawCases[] = {
    {"Absent", MODULE_ABSENT,
     R"({"Version": 2, "Areas": [{"Area": [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]], "Scale": 100}]})",
     R"({"Areas": [{"Area": [[0.5, 0.25], [0.75, 0.75], [0.25, 0.75]]}]})"},
    {"Stay", MODULE_STAY, kTwoAreas,
     R"({"Areas": [{"Area": [[0.5, 0.25], [0.75, 0.75], [0.25, 0.75]]},
                   {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]}]})"},
    {"Invasion", MODULE_INVASION, kTwoAreas,
     R"({"Areas": [{"Area": [[0.5, 0.25], [0.75, 0.75], [0.25, 0.75]]},
                   {"Area": [[0.6, 0.6], [0.9, 0.6], [0.9, 0.9]]},
                   {"Area": []}, {"Area": []}]})"},
    {"Violation", MODULE_VIOLATION, R"({"Version": 2})",
     R"({"Areas": [{"Area": [[0.5, 0.25], [0.75, 0.75], [0.25, 0.75]]}]})"},
    {"Plate", MODULE_PLATE, R"({"Version": 2, "Areas": [{"Area": [[1000, 10000, 1000, 10000]]}]})",
     R"({"Areas": [{"Area": [[5000, 10000, 2500, 10000], [7500, 10000, 7500, 10000],
                             [2500, 10000, 7500, 10000]]}]})"},
    {"Pvp", MODULE_PVP, R"({"PVPType": 2, "Areas": []})",
     R"({"PVPType": 2, "Areas": [{"Area": [[299, 598, 100, 398], [449, 598, 299, 398],
                                           [150, 598, 299, 398]]}]})"},
};

INSTANTIATE_TEST_SUITE_P(Mouse, AreaRuleDrawing, ::testing::ValuesIn(kDrawCases),
                         [](const ::testing::TestParamInfo<draw_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test

namespace panel_test {
namespace {

// The enumerator is kept as text because it has to match the spelling in the logged condition,
// which the numeric type cannot give.
struct check_row
{
    const char *name;
    int type;
    const char *enumerator;
};

// Derives from the plain gtest fixture: module and panel are built inside the child process of the
// death test, so nothing is set up or torn down in the parent.
class ModuleCheck : public ::testing::TestWithParam<check_row>
{
};

// A request for another module ends the process as a failed assertion whose
// condition names the module's own type.
TEST_P(ModuleCheck, WrongModuleEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const check_row &c = GetParam();
    // gtest matches this as a regular expression against the child's stderr, so the brackets and
    // dots of the C++ condition are escaped. The rows differ in the enumerator at the end, which
    // ties the failed check to the module under test.
    const std::string condition = std::string("ASSERT!\n >Condition: request.value\\(\"Module\"\\)"
                                              "\\.toInt\\(MODULE_UNKNOW\\) == ") +
                                  c.enumerator;
    // The threadsafe style runs the test binary again for the child, so the factory table is set
    // inside the statement, ahead of find(). Exit code 0 is expected even though an assertion
    // failed; if handleRequest returned, the test would fail, as the statement must not reach its
    // end. Module 13 is sent, or 12 when the row's own type is 13, so the request never matches
    // the module.
    EXPECT_EXIT(
        {
            module_factory::set_table(panelModules());
            QWidget *widget = nullptr;
            PluginModule *module = module_factory::find(c.type)->create(c.type, &widget);
            module->handleRequest(
                QJsonObject{{"Module", c.type == 13 ? 12 : 13}, {"Command", CMD_GET_CONFIG}});
        },
        ::testing::ExitedWithCode(0), condition);
}

// Encode, Lens and VLost are checked here in addition to the six area modules of kModules.
const check_row kCheckRows[] = {
    {"Encode", MODULE_ENCODE, "MODULE_ENCODE"},
    {"Lens", MODULE_LENS, "MODULE_LENS"},
    {"VLost", MODULE_VLOST, "MODULE_VLOST"},
    {"Absent", MODULE_ABSENT, "MODULE_ABSENT"},
    {"Stay", MODULE_STAY, "MODULE_STAY"},
    {"Invasion", MODULE_INVASION, "MODULE_INVASION"},
    {"Violation", MODULE_VIOLATION, "MODULE_VIOLATION"},
    {"Pvp", MODULE_PVP, "MODULE_PVP"},
    {"Plate", MODULE_PLATE, "MODULE_PLATE"},
};

INSTANTIATE_TEST_SUITE_P(Modules, ModuleCheck, ::testing::ValuesIn(kCheckRows),
                         [](const ::testing::TestParamInfo<check_row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test
