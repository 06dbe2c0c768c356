// Configurations loaded with 1000 and read back with 1001, and the drawing
// commands between them.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace panel_test {
namespace {

// One command to the running panel, with its argument. Loads, drawing commands, area selection,
// stops and new starts all go through this same form, so a case can mix them freely.
struct step
{
    int command;
    // JSON text of the argument. Commands that take none are given "{}".
    const char *data;
};

// One row of the table and one test. SetUp() makes a new panel for each row, so nothing drawn in
// one case reaches the next, and rows can be added, moved or removed on their own.
struct json_case
{
    // Becomes the end of the test's name, as in
    // Load/PanelJson.ReadsBackTheConfiguration/VHideExact. GoogleTest wants it unique within the
    // table and made of letters, digits and underscores.
    const char *name;
    // Chooses the panel. SetUp() needs it before the test body runs.
    int type;
    // Run in order after the start on channel 1. With no steps the reply shows a panel that was
    // never loaded: the mosaic reports four zero rectangles and the motion grid an empty "Scope".
    // Order matters where a selection comes in: CMD_CLEAR and CMD_FULL_AREA touch only the
    // selected list, so in HumanoidBackToTheDetection the fill makes a mask, and the clear after
    // "AreaId" 0 removes the detection area and leaves that mask.
    std::vector<step> steps;
    // Compared as a parsed object, so spaces and the order of keys are free, but the order and
    // count of array entries are not. A missing key counts as well: "{}" expects a reply with no
    // "Area" at all, not one with a zero rectangle.
    const char *want; // JSON of the 1001 reply's "Data", or of the whole reply with "reply:"
};

// Malformed text gives an empty object and no error, so a slip in a row's JSON acts like "{}".
// When a new case fails with an empty configuration, check its text first.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The panel base is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second ::testing::Test base.
class PanelJson : public panel_test_base, public ::testing::WithParamInterface<json_case>
{
protected:
    // The preview must be running before the first step. The cases with CMD_START on channel 2
    // then show what a further start does to a loaded panel: the scan code's rectangle and the
    // motion grid are dropped.
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    }
};

// Plays the row's steps, then asks once for the configuration. Only the last state is compared, so
// a case that cares about a state in between needs a row of its own that stops there.
TEST_P(PanelJson, ReadsBackTheConfiguration)
{
    const json_case &c = GetParam();
    for (const step &s : c.steps) {
        const QJsonObject reply = command(s.command, parse(s.data));
        // Not fatal, so after a refused command the remaining steps still run and the final
        // configuration is still printed. The command's number tells which step failed.
        EXPECT_EQ(reply.value("Result").toInt(), 0) << "command " << s.command;
    }
    // Kept in a variable so that the comparison and the failure text show the same reply.
    const QJsonObject got = config();
    EXPECT_EQ(got, parse(c.want)) << QJsonDocument(got).toJson().toStdString();
}

// Rectangles are cut to the picture: X 0.8 with W 0.5 leaves W 0.2. The mosaic drops empty
// entries, closes the gap, keeps four rectangles and fills up with zeros to the loaded count: of
// six entries the second is empty and the sixth no longer fits, giving four and two zeros. Motion
// cells are set by whole numbers other than 0, so 2 and -1 count but 0.5 and "1" do not. Version 1
// direction panels report four areas, Version 2 ones a single area. The plate case takes its
// reference size from [960, 1920, 540, 1080], as the entry before it is empty.
const json_case kJsonCases[] = {
    {"VHideExact",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.7, "Y": 0.5, "W": 0.2, "H": 0.2}})"}},
     R"({"Area": {"X": 0.7, "Y": 0.5, "W": 0.2, "H": 0.2}})"},
    {"VHideThreeDecimals",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.123, "Y": 0.456, "W": 0.301, "H": 0.009}})"}},
     R"({"Area": {"X": 0.123, "Y": 0.456, "W": 0.301, "H": 0.009}})"},
    {"VHideZeroWidth",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.1, "Y": 0.2, "W": 0, "H": 0.5}})"}},
     "{}"},
    // A rectangle below the picture's bottom edge has no part in it.
    {"VHideOutsideThePictureClamped",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": -3, "Y": 5e12, "W": 1e300, "H": 0.5}})"}},
     "{}"},
    {"VHideCutAtThePicturesEdge",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.8, "Y": 0.6, "W": 0.5, "H": 0.7}})"}},
     R"({"Area": {"X": 0.8, "Y": 0.6, "W": 0.2, "H": 0.4}})"},
    {"VHideWiderThanThePictureFromItsLeft",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": -3, "Y": 0.5, "W": 1e300, "H": 0.5}})"}},
     R"({"Area": {"X": 0, "Y": 0.5, "W": 1, "H": 0.5}})"},
    {"VHideNoAreaClears",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.1, "Y": 0.2, "W": 0.3, "H": 0.4}})"},
      {CMD_SET_CONFIG, "{}"}},
     "{}"},
    {"VHideClear",
     MODULE_VHIDE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.1, "Y": 0.2, "W": 0.3, "H": 0.4}})"}, {CMD_CLEAR, "{}"}},
     "{}"},
    {"ScanCodeExact",
     MODULE_SCAN_CODE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.25, "Y": 0.5, "W": 0.5, "H": 0.25}})"}},
     R"({"Area": {"X": 0.25, "Y": 0.5, "W": 0.5, "H": 0.25}})"},
    {"ScanCodeStopKeepsDrawing",
     MODULE_SCAN_CODE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.25, "Y": 0.5, "W": 0.5, "H": 0.25}})"},
      {CMD_STOP, "{}"}},
     R"({"Area": {"X": 0.25, "Y": 0.5, "W": 0.5, "H": 0.25}})"},
    {"ScanCodeStartClears",
     MODULE_SCAN_CODE,
     {{CMD_SET_CONFIG, R"({"Area": {"X": 0.25, "Y": 0.5, "W": 0.5, "H": 0.25}})"},
      {CMD_START, R"({"Channel": 2})"}},
     "{}"},
    {"MosaicSixEntriesFiveRects",
     MODULE_MOSAIC,
     {{CMD_SET_CONFIG,
       R"({"Areas": [{"X": 1, "Y": 2, "W": 10, "H": 20}, {"X": 0, "Y": 0, "W": 0, "H": 9},
                           {"X": 30, "Y": 40, "W": 50, "H": 60}, {"X": 70, "Y": 80, "W": 90, "H": 100},
                           {"X": 100, "Y": 110, "W": 120, "H": 130},
                           {"X": 140, "Y": 150, "W": 160, "H": 170}]})"}},
     R"({"Areas": [{"X": 1, "Y": 2, "W": 10, "H": 20}, {"X": 30, "Y": 40, "W": 50, "H": 60},
                   {"X": 70, "Y": 80, "W": 90, "H": 100}, {"X": 100, "Y": 110, "W": 120, "H": 130},
                   {"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"MosaicBeforeAnyLoad",
     MODULE_MOSAIC,
     {},
     R"({"Areas": [{"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0},
                   {"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"MosaicNegativeValuesComeBack",
     MODULE_MOSAIC,
     {{CMD_SET_CONFIG, R"({"Areas": [{"X": -100, "Y": -50, "W": 10, "H": 20}]})"}},
     R"({"Areas": [{"X": -100, "Y": -50, "W": 10, "H": 20}]})"},
    {"MosaicClearKeepsTheEntryCount",
     MODULE_MOSAIC,
     {{CMD_SET_CONFIG, R"({"Areas": [{"X": 1, "Y": 2, "W": 10, "H": 20}, {}]})"},
      {CMD_CLEAR, "{}"}},
     R"({"Areas": [{"X": 0, "Y": 0, "W": 0, "H": 0}, {"X": 0, "Y": 0, "W": 0, "H": 0}]})"},
    {"MdRowsPadded",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[1, 0], [0, 1, 1]]})"}},
     R"({"Scope": [[1, 0, 0], [0, 1, 1]]})"},
    {"MdBooleansAreClear",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[true, false]]})"}},
     R"({"Scope": [[0.0, 0.0]]})"},
    {"MdFractionsAndTextAreClear",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[0.5, "1", 2, -1]]})"}},
     R"({"Scope": [[0, 0, 1, 1]]})"},
    {"MdNoScope", MODULE_MD, {{CMD_SET_CONFIG, R"({"Scope": 5})"}}, R"({"Scope": []})"},
    {"MdBeforeAnyLoad", MODULE_MD, {}, R"({"Scope": []})"},
    // A short row is padded to the grid's width: every cell the reply
    // reports can be set.
    {"MdFillSetsShortRowsToo",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[0, 0, 0], [0]]})"}, {CMD_FULL_AREA, "{}"}},
     R"({"Scope": [[1, 1, 1], [1, 1, 1]]})"},
    {"MdClearKeepsTheShape",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[1, 1, 1], [1]]})"}, {CMD_FULL_AREA, "{}"}, {CMD_CLEAR, "{}"}},
     R"({"Scope": [[0, 0, 0], [0, 0, 0]]})"},
    {"MdStartDropsTheGrid",
     MODULE_MD,
     {{CMD_SET_CONFIG, R"({"Scope": [[1, 1]]})"}, {CMD_START, R"({"Channel": 2})"}},
     R"({"Scope": []})"},
    {"HumanoidDetAreaInDouble",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1, "DetArea": [0.7, 0.5, 0.2, 0.2]})"}},
     R"({"DetArea": [0.7, 0.5, 0.2, 0.2], "MaskAreas": []})"},
    {"HumanoidMasksOnlyInVersionOne",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 0, "DetArea": [0.1, 0.2, 0.3, 0.4],
                 "MaskAreas": [[0.1, 0.1, 0.2, 0.2]]})"}},
     R"({"DetArea": [0.1, 0.2, 0.3, 0.4]})"},
    {"HumanoidNoVersionIsZero",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"MaskAreas": [[0.1, 0.1, 0.2, 0.2]]})"}},
     "{}"},
    {"HumanoidEmptyMasksDropped",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1, "DetArea": [0.1, 0.2, 0, 0.4],
                 "MaskAreas": [[0.1, 0.1, 0.2, 0.2], [0, 0, 0, 0.5], [0.5, 0.5, 0.25, 0.25]]})"}},
     R"({"MaskAreas": [[0.1, 0.1, 0.2, 0.2], [0.5, 0.5, 0.25, 0.25]]})"},
    {"HumanoidClearOnMaskScreen",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1, "DetArea": [0.1, 0.2, 0.3, 0.4],
                 "MaskAreas": [[0.1, 0.1, 0.2, 0.2]]})"},
      {CMD_SELECT_AREA, R"({"AreaId": 1})"},
      {CMD_CLEAR, "{}"}},
     R"({"DetArea": [0.1, 0.2, 0.3, 0.4], "MaskAreas": []})"},
    {"HumanoidTwoFillsGiveTwoMasks",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1})"},
      {CMD_SELECT_AREA, R"({"AreaId": 1})"},
      {CMD_FULL_AREA, "{}"},
      {CMD_FULL_AREA, "{}"}},
     R"({"MaskAreas": [[0, 0, 1, 1], [0, 0, 1, 1]]})"},
    {"HumanoidOneFillOfTheDetection",
     MODULE_HUMANOID,
     {{CMD_FULL_AREA, "{}"}, {CMD_FULL_AREA, "{}"}},
     R"({"DetArea": [0, 0, 1, 1], "MaskAreas": []})"},
    {"HumanoidBackToTheDetection",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1, "DetArea": [0.1, 0.2, 0.3, 0.4]})"},
      {CMD_SELECT_AREA, R"({"AreaId": 1})"},
      {CMD_FULL_AREA, "{}"},
      {CMD_SELECT_AREA, R"({"AreaId": 0})"},
      {CMD_CLEAR, "{}"}},
     R"({"MaskAreas": [[0, 0, 1, 1]]})"},
    {"HumanoidLoadWithoutDetAreaReportsNone",
     MODULE_HUMANOID,
     {{CMD_SET_CONFIG, R"({"Version": 1, "DetArea": [0.1, 0.2, 0.3, 0.4]})"},
      {CMD_SET_CONFIG, R"({"Version": 1})"}},
     R"({"MaskAreas": []})"},
    // The direction panels write their points as doubles, so a zero point
    // is 0.0 here: a JSON 0 reads as an integer and compares unequal.
    {"RetrogradeOnePointComesBackAlone",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.5, 0.5]]}]})"}},
     R"({"Areas": [{"Area": [[0.5, 0.5]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]},
                   {"Area": [[0.0, 0.0], [0.0, 0.0]]}]})"},
    {"RetrogradeArrowWithoutPolygonComesBack",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.5, 0.5], [0.9, 0.5]]}]})"}},
     R"({"Areas": [{"Area": [[0.5, 0.5], [0.9, 0.5]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]},
                   {"Area": [[0.0, 0.0], [0.0, 0.0]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]}]})"},
    {"RetrogradeClearDropsTheDirection",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.5, 0.5], [0.9, 0.5], [0.1, 0.1],
                                                   [0.9, 0.1], [0.9, 0.9]]},
                                         {"Area": [[0.2, 0.2], [0.3, 0.2], [0.1, 0.1],
                                                   [0.4, 0.1], [0.4, 0.4]]}]})"},
      {CMD_CLEAR, "{}"}},
     R"({"Areas": [{"Area": [[0.0, 0.0], [0.0, 0.0]]},
                   {"Area": [[0.2, 0.2], [0.3, 0.2], [0.1, 0.1], [0.4, 0.1], [0.4, 0.4]]},
                   {"Area": [[0.0, 0.0], [0.0, 0.0]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]}]})"},
    // Every area has a direction record after a load: one without an entry
    // leads with its two zero places; an entry comes back as it came.
    {"RetrogradeAreasWithoutAnEntryLeadWithZeroPlaces",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": []})"}},
     R"({"Areas": [{"Area": [[0.0, 0.0], [0.0, 0.0]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]},
                   {"Area": [[0.0, 0.0], [0.0, 0.0]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]}]})"},
    {"RetrogradeEmptyEntryComesBackEmpty",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": []}, {"Area": [[0.5, 0.5]]}]})"}},
     R"({"Areas": [{"Area": []}, {"Area": [[0.5, 0.5]]}, {"Area": [[0.0, 0.0], [0.0, 0.0]]},
                   {"Area": [[0.0, 0.0], [0.0, 0.0]]}]})"},
    {"RetrogradeVersion2WritesNoPlaces",
     MODULE_RETROGRADE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": []})"}},
     R"({"Areas": [{"Area": [], "DetectLineId": 1}]})"},
    {"VirtualLineShortAreasKeepTheirSides",
     MODULE_VIRTUALLINE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": [{"Area": [[0.2, 0.3]], "PointA": [0.1, 0.1],
                                          "PointB": [0.3, 0.3]},
                                         {"Area": [], "PointA": [0.5, 0.5], "PointB": [0.6, 0.6]}]})"}},
     R"({"Areas": [{"Area": [[0.2, 0.3]], "PointA": [0.1, 0.1], "PointB": [0.3, 0.3]},
                   {"Area": [], "PointA": [0.5, 0.5], "PointB": [0.6, 0.6]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]}]})"},
    // A side never set is written as 0: "PointB" always, "PointA" in
    // Version 1.
    {"VirtualLineAreasWithoutAnEntryReportZeroSides",
     MODULE_VIRTUALLINE,
     {{CMD_SET_CONFIG, R"({"Version": 1, "Areas": []})"}},
     R"({"Areas": [{"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]}]})"},
    {"VirtualLineEntryWithoutSidesReportsZeroSides",
     MODULE_VIRTUALLINE,
     {{CMD_SET_CONFIG,
       R"({"Version": 1, "Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1]], "PointB": [0.2, 0.2]}]})"}},
     R"({"Areas": [{"Area": [[0.1, 0.1], [0.3, 0.1]], "PointA": [0.0, 0.0], "PointB": [0.2, 0.2]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]},
                   {"Area": [], "PointA": [0.0, 0.0], "PointB": [0.0, 0.0]}]})"},
    {"VirtualLineVersion2EmptyAreaReportsAZeroTip",
     MODULE_VIRTUALLINE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": []})"}},
     R"({"Areas": [{"Area": [], "PointB": [0.0, 0.0]}]})"},
    {"VirtualLineVersion2ClearedLineReportsAZeroTip",
     MODULE_VIRTUALLINE,
     {{CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": [[0.2, 0.5], [0.8, 0.5]], "PointB": [0.5, 0.4]}]})"},
      {CMD_CLEAR, "{}"}},
     R"({"Areas": [{"Area": [], "PointB": [0.0, 0.0]}]})"},
    {"PlateReferenceFromTheFirstPointPresent",
     MODULE_PLATE,
     {{CMD_SET_CONFIG, R"({"Version": 2, "Areas": [{"Area": [[352, 704, 288, 576]]}]})"},
      {CMD_SET_CONFIG,
       R"({"Version": 2, "Areas": [{"Area": []}, {"Area": [[960, 1920, 540, 1080]]}]})"}},
     R"({"Areas": [{"Area": []}, {"Area": [[960, 1920, 540, 1080]]}]})"},
};

// ValuesIn() makes one test of each row, so a new row in the table needs no other change.
INSTANTIATE_TEST_SUITE_P(Load, PanelJson, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<json_case> &info) {
                             // Without this function the tests would be numbered by position, and
                             // an inserted row would rename those after it.
                             return std::string(info.param.name);
                         });

// One panel and one command that it must turn down. Each pair is a test of its own, so a panel
// that starts to accept one command fails in that row alone.
struct preview_only_case
{
    // Holds the command's number rather than its constant, the same number that the log line
    // shows.
    const char *name;
    int type;
    int command;
};

// Covers panels that show the picture but have nothing to draw or configure. They must refuse such
// commands visibly, with a log line, and not answer as if a configuration had been taken.
class PreviewOnly : public panel_test_base, public ::testing::WithParamInterface<preview_only_case>
{
protected:
    // Unlike PanelJson there is no start: the refusal must not depend on a running preview.
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
    }
};

// Two things mark an unknown command: an empty reply, without even a "Result", and exactly one
// line in the log. A panel that handled the command or logged it twice would fail.
TEST_P(PreviewOnly, DrawingAndConfigCommandsAreUnknown)
{
    // Lines logged while the module was made must not enter the count below.
    clearLog();
    // The same argument goes to all three commands. It is well-formed JSON, so the refusal is due
    // to the command and not to unreadable data.
    EXPECT_EQ(command(GetParam().command, parse(R"({"Area": {"X": 0.1}})")), QJsonObject());
    // The text has to match the panel's log letter for letter, including "Unknow". For CMD_CLEAR
    // the line is "Unknow cmd 400."
    EXPECT_EQ(logCount(QString("Unknow cmd %1.").arg(GetParam().command)), 1);
}

// Three panels, each with clear, load and read back, make nine rows. A panel that gains a drawing
// of its own leaves this table and gets rows in kJsonCases instead.
const preview_only_case kPreviewOnlyCases[] = {
    {"Encode400", MODULE_ENCODE, CMD_CLEAR},       {"Encode1000", MODULE_ENCODE, CMD_SET_CONFIG},
    {"Encode1001", MODULE_ENCODE, CMD_GET_CONFIG}, {"Lens400", MODULE_LENS, CMD_CLEAR},
    {"Lens1000", MODULE_LENS, CMD_SET_CONFIG},     {"Lens1001", MODULE_LENS, CMD_GET_CONFIG},
    {"VLost400", MODULE_VLOST, CMD_CLEAR},         {"VLost1000", MODULE_VLOST, CMD_SET_CONFIG},
    {"VLost1001", MODULE_VLOST, CMD_GET_CONFIG},
};

INSTANTIATE_TEST_SUITE_P(Commands, PreviewOnly, ::testing::ValuesIn(kPreviewOnlyCases),
                         [](const ::testing::TestParamInfo<preview_only_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test
