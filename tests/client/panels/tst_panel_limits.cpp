// Loads beyond what a panel may hold are refused whole: "Result" -1, a log
// line, and the configuration loaded before stays. Loads at the limits are
// taken.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/RegionDrawerWidget.h>
#include <client/panels/panel_limits.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace panel_test {
namespace {

// Sends configuration loads to panels and checks whether each is taken or refused, by the reply,
// the number of "Refused:" log lines and the configuration read back. Each table row names a
// module, a small load that must be taken first and a function that builds the load under test;
// the builders size grids, point lists and area lists for those rows. The first load has to come
// before the tested one, because its configuration is what must survive a refusal. Two more tests
// cover a reference of negative size and the point count a drawer accepts from "SupportPointNum".
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Cells alternate by (r + c) % 2, so grid(2, 3) is [[0, 1, 0], [1, 0, 1]]. Both values occur as
// soon as there are two cells.
QJsonArray grid(int rows, int cols)
{
    QJsonArray scope;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < cols; ++c)
            row.append((r + c) % 2);
        scope.append(row);
    }
    return scope;
}

// n points along the picture's top edge and back along a lower line.
QJsonArray fractionPoints(int n)
{
    QJsonArray points;
    // The cast to double comes before the division; with integers every x would be 0. x wraps
    // after 1000 points and so stays below 1 however large n is. For n = 3, n / 2 is 1, which
    // gives (0, 0.1), (0.001, 0.9), (0.002, 0.9): three points that are not on one line.
    for (int i = 0; i < n; ++i)
        points.append(QJsonArray{double(i % 1000) / 1000, i < n / 2 ? 0.1 : 0.9});
    return points;
}

// The same path for modules whose points carry a reference beside each coordinate: i = 5 of a long
// list is [5, 1000, 100, 1000], that is 5 of 1000 across and 100 of 1000 down.
QJsonArray quadPoints(int n)
{
    QJsonArray points;
    for (int i = 0; i < n; ++i)
        points.append(QJsonArray{i % 1000, 1000, i < n / 2 ? 100 : 900, 1000});
    return points;
}

// Calls entry once per index, in order. The callers here ignore the index, so their lists hold
// equal entries and differ only in length.
QJsonArray entries(int n, const std::function<QJsonObject(int)> &entry)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(entry(i));
    return list;
}

QJsonObject areaOf(const QJsonArray &points)
{
    return QJsonObject{{"Area", points}};
}

struct limit_case
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    int type;
    const char *first; // a load that is taken
    // A function rather than a ready object, so a large load is built only when its own test runs,
    // not when the table is initialised.
    std::function<QJsonObject()> load;
    bool taken; // the load is within the limits
};

class PanelLimits : public panel_test_base, public ::testing::WithParamInterface<limit_case>
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
        // A fatal failure here makes googletest skip the test body, so no load is judged on a
        // panel that did not start.
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    }
};

TEST_P(PanelLimits, RefusesWholeBeyondTheLimits)
{
    const limit_case &c = GetParam();
    // If this load failed there would be nothing to preserve, and the comparison after a refusal
    // would prove little.
    ASSERT_EQ(command(CMD_SET_CONFIG, parse(c.first)).value("Result").toInt(), 0);
    const QJsonObject before = config();
    // Cleared after the first load, so the counts below belong to the tested load alone.
    clearLog();
    const QJsonObject reply = command(CMD_SET_CONFIG, c.load());
    if (c.taken) {
        EXPECT_EQ(reply.value("Result").toInt(), 0);
        EXPECT_EQ(logCount("Refused:"), 0);
        // A reply of 0 is not enough: the load must also show in the configuration. A row marked
        // as taken therefore needs a load that differs from its first one.
        EXPECT_NE(config(), before);
        return;
    }
    EXPECT_EQ(reply.value("Result").toInt(), -1);
    // One line for the whole load, not one for each surplus entry.
    EXPECT_EQ(logCount("Refused:"), 1);
    EXPECT_EQ(config(), before);
    // The panel still answers and draws.
    EXPECT_EQ(command(CMD_SET_CONFIG, parse(c.first)).value("Result").toInt(), 0);
}

// Rows ending in Beyond use a limit plus one and the rows at the limit use the constant itself, so
// both follow a changed limit. The rows with fixed sizes (300 x 300 cells, 20000 areas, 100000
// points) expect a refusal only as long as the limits lie below them.
const limit_case kLimitCases[] = {
    {"MdRowsBeyond", MODULE_MD, R"({"Scope": [[1, 0]]})",
     [] {
         return QJsonObject{{"Scope", grid(kMaxGridRows + 1, 2)}};
     },
     false},
    {"MdColumnsBeyond", MODULE_MD, R"({"Scope": [[1, 0]]})",
     [] {
         return QJsonObject{{"Scope", grid(2, kMaxGridColumns + 1)}};
     },
     false},
    {"MdThreeHundredSquare", MODULE_MD, R"({"Scope": [[1, 0]]})",
     [] {
         return QJsonObject{{"Scope", grid(300, 300)}};
     },
     false},
    {"MdAtTheLimits", MODULE_MD, R"({"Scope": [[1, 0]]})",
     [] {
         return QJsonObject{{"Scope", grid(kMaxGridRows, kMaxGridColumns)}};
     },
     true},
    {"StayAreasBeyond", MODULE_STAY, R"({"Version": 2})",
     [] {
         // Areas of three points keep each polygon small, so the number of areas is what decides.
         return QJsonObject{{"Version", 2}, {"Areas", entries(kMaxAreas + 1, [](int) {
                                                 return areaOf(fractionPoints(3));
                                             })}};
     },
     false},
    {"StayTwentyThousandAreas", MODULE_STAY, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2}, {"Areas", entries(20000, [](int) {
                                                 return areaOf(fractionPoints(3));
                                             })}};
     },
     false},
    {"StayAreasAtTheLimit", MODULE_STAY, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2}, {"Areas", entries(kMaxAreas, [](int) {
                                                 return areaOf(fractionPoints(3));
                                             })}};
     },
     true},
    {"InvasionPointsBeyond", MODULE_INVASION, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2},
                            {"Areas", QJsonArray{areaOf(fractionPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"InvasionHundredThousandPoints", MODULE_INVASION, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2}, {"Areas", QJsonArray{areaOf(fractionPoints(100000))}}};
     },
     false},
    {"InvasionPointsAtTheLimit", MODULE_INVASION, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2},
                            {"Areas", QJsonArray{areaOf(fractionPoints(kMaxAreaPoints))}}};
     },
     true},
    {"ViolationPointsBeyond", MODULE_VIOLATION, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2},
                            {"Areas", QJsonArray{areaOf(fractionPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"AbsentPointsBeyond", MODULE_ABSENT, R"({"Version": 1})",
     [] {
         // The long polygon is the second entry, behind an empty one, so a check that looked at
         // the first area only would miss it.
         return QJsonObject{
             {"Version", 1},
             {"Areas", QJsonArray{QJsonObject{}, areaOf(fractionPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"PlateAreasBeyond", MODULE_PLATE, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2}, {"Areas", entries(kMaxAreas + 1, [](int) {
                                                 return areaOf(quadPoints(3));
                                             })}};
     },
     false},
    {"PlatePointsBeyond", MODULE_PLATE, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2},
                            {"Areas", QJsonArray{areaOf(quadPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"PvpPointsBeyond", MODULE_PVP, R"({"Areas": [{"Area": [[180, 598, 100, 398]]}]})",
     [] {
         return QJsonObject{{"Areas", QJsonArray{areaOf(quadPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"RetrogradePointsBeyond", MODULE_RETROGRADE, R"({"Version": 2})",
     [] {
         return QJsonObject{{"Version", 2},
                            {"Areas", QJsonArray{areaOf(fractionPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"VirtualLinePointsBeyond", MODULE_VIRTUALLINE, R"({"Version": 1})",
     [] {
         return QJsonObject{{"Version", 1},
                            {"Areas", QJsonArray{areaOf(fractionPoints(kMaxAreaPoints + 1))}}};
     },
     false},
    {"MosaicMasksBeyond", MODULE_MOSAIC, R"({"Areas": [{"X": 1, "Y": 2, "W": 10, "H": 20}]})",
     [] {
         // The masks are empty objects: their number alone must cause the refusal, whatever they
         // hold.
         return QJsonObject{{"Areas", entries(kMaxAreas + 1, [](int) { return QJsonObject(); })}};
     },
     false},
    {"HumanoidMasksBeyond", MODULE_HUMANOID,
     R"({"Version": 1, "MaskAreas": [[0.1, 0.1, 0.2, 0.2]]})",
     [] {
         QJsonArray masks;
         // The loop runs up to and including kMaxAreas, which makes kMaxAreas + 1 masks.
         for (int i = 0; i <= kMaxAreas; ++i)
             masks.append(QJsonArray{0.1, 0.1, 0.2, 0.2});
         return QJsonObject{{"Version", 1}, {"MaskAreas", masks}};
     },
     false},
    {"MultiOsdBoxesBeyond", MODULE_MULTI_OSD,
     R"({"OsdList": [{"Visible": true, "X": 10, "Y": 20, "W": 100, "H": 30}]})",
     [] {
         return QJsonObject{
             {"OsdList", entries(kMaxAreas + 1, [](int) {
                  return QJsonObject{{"Visible", true}, {"X", 1}, {"Y", 1}, {"W", 9}, {"H", 9}};
              })}};
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Load, PanelLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<limit_case> &info) {
                             return std::string(info.param.name);
                         });

class PanelReference : public panel_test_base
{
};

// A reference of negative size measures nothing, as one of zero size.
TEST_F(PanelReference, NegativeSizeIsRefused)
{
    // No channel is started here: the configuration is loaded and read back on an idle panel.
    startRecorder(4);
    createModule(MODULE_PLATE);
    ASSERT_EQ(command(CMD_SET_CONFIG,
                      parse(R"({"Version": 2, "Areas": [{"Area": [[352, 704, 288, 576]]}]})"))
                  .value("Result")
                  .toInt(),
              0);
    const QJsonObject before = config();
    clearLog();
    // Only the signs of the two references differ from the load taken above, so the refusal can
    // come from nothing else.
    const QJsonObject hostile =
        parse(R"({"Version": 2, "Areas": [{"Area": [[352, -704, 288, -576]]}]})");
    EXPECT_EQ(command(CMD_SET_CONFIG, hostile).value("Result").toInt(), -1);
    // Logged with other words than a load beyond the limits, so a count of "Refused:" would not
    // find it.
    EXPECT_EQ(logCount("Invalid data"), 1);
    EXPECT_EQ(config(), before);
}

struct point_limit_case
{
    const char *name;
    int type;
    const char *load;
    // What maxPoints() must return after the load, which need not be the number sent.
    int maxPoints;
};

class PointLimit : public panel_test_base, public ::testing::WithParamInterface<point_limit_case>
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
    }
};

// A limit below a complete region would leave the area undrawable.
TEST_P(PointLimit, CountsAsAtLeastACompleteRegion)
{
    ASSERT_EQ(command(CMD_SET_CONFIG, parse(GetParam().load)).value("Result").toInt(), 0);
    auto *drawer = qobject_cast<RegionDrawerWidget *>(panel);
    // The cast gives null for a panel of another class; stopping here keeps the next line from
    // using it.
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->maxPoints(), GetParam().maxPoints);
}

// A closed region needs 3 points, so 1, 2 and -7 all become 3, while the open line of
// MODULE_VIRTUALLINE is complete with 2. Zero is not raised to the minimum but gives 20, and
// 100000 comes down to kMaxAreaPoints.
const point_limit_case kPointLimitCases[] = {
    {"One", MODULE_INVASION, R"({"Version": 2, "SupportPointNum": 1})", 3},
    {"Two", MODULE_INVASION, R"({"Version": 2, "SupportPointNum": 2})", 3},
    {"Negative", MODULE_INVASION, R"({"Version": 2, "SupportPointNum": -7})", 3},
    {"Zero", MODULE_INVASION, R"({"Version": 2, "SupportPointNum": 0})", 20},
    {"Beyond", MODULE_INVASION, R"({"Version": 2, "SupportPointNum": 100000})", kMaxAreaPoints},
    {"OpenTwo", MODULE_VIRTUALLINE, R"({"Version": 1, "SupportPointNum": 2})", 2},
    {"OpenOne", MODULE_VIRTUALLINE, R"({"Version": 1, "SupportPointNum": 1})", 2},
};

INSTANTIATE_TEST_SUITE_P(Load, PointLimit, ::testing::ValuesIn(kPointLimitCases),
                         [](const ::testing::TestParamInfo<point_limit_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test
