// Person detection: the list the mouse edits, its limits and the size box.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/panels/HumanoidWidget.h>
#include <client/panels/centred_ratio_rect.h>

#include <QJsonArray>

namespace panel_test {
namespace {

class Humanoid : public panel_test_base
{
protected:
    // The base's steps run in this order: recorder, module, then preview on channel 1. The cast
    // comes last because panel exists only after the module does.
    void SetUp() override
    {
        startRecorder(4);
        createModule(MODULE_HUMANOID);
        ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
        humanoid = qobject_cast<HumanoidWidget *>(panel);
        ASSERT_NE(humanoid, nullptr);
    }
    // Five separate boxes, 90 pixels wide with gaps of 30, one more than the mask limit of four.
    // The last ends at x 580.
    void drawFive()
    {
        for (int i = 0; i < 5; ++i)
            drag(QPoint(10 + 120 * i, 10), QPoint(100 + 120 * i, 100), Qt::LeftButton);
    }
    HumanoidWidget *humanoid = nullptr;
};

TEST_F(Humanoid, MouseKeepsOneDetectionArea)
{
    drawFive();
    EXPECT_EQ(humanoid->rects().size(), 1);
    // Four is the count of numbers in one rectangle, not a count of areas.
    EXPECT_EQ(config().value("DetArea").toArray().size(), 4);
}

TEST_F(Humanoid, MouseKeepsFourMasks)
{
    command(CMD_SET_CONFIG,
            QJsonObject{{"Version", 1}, {"DetArea", QJsonArray{0.1, 0.1, 0.2, 0.2}}});
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}});
    // rects() shows the selected list, here the empty masks, although a detection area is loaded.
    EXPECT_TRUE(humanoid->rects().isEmpty());
    drawFive();
    EXPECT_EQ(humanoid->rects().size(), 4);
    EXPECT_EQ(config().value("MaskAreas").toArray().size(), 4);
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 0}});
    // The loaded detection area outlived the mask drawing, and the limit follows the selection
    // back to one.
    ASSERT_EQ(humanoid->rects().size(), 1);
    EXPECT_EQ(humanoid->maxCount(), 1);
}

TEST_F(Humanoid, LoadReturnsTheMouseToTheDetectionList)
{
    command(CMD_SELECT_AREA, QJsonObject{{"AreaId", 1}});
    command(CMD_SET_CONFIG, QJsonObject{{"Version", 1}});
    drawFive();
    // Had the load left the masks selected, four boxes would remain.
    EXPECT_EQ(humanoid->rects().size(), 1);
}

struct min_size_case
{
    const char *name;
    int scale;
    int x, side; // thousandths
};

// Needs no panel or recorder, as minSizeRect() is static.
class MinSize : public ::testing::TestWithParam<min_size_case>
{
};

TEST_P(MinSize, BoxOfTheClampedScale)
{
    const min_size_case &c = GetParam();
    const ratio_rect r = HumanoidWidget::minSizeRect(c.scale);
    EXPECT_EQ(r.x.num, c.x);
    EXPECT_EQ(r.y.num, c.x);
    EXPECT_EQ(r.w.num, c.side);
    EXPECT_EQ(r.h.num, c.side);
    EXPECT_EQ(r.x.den, 1000);
}

// The scale is held to 30..300. The numbers fit a centred square with a side of 100 * sqrt(scale /
// 100) thousandths: for 30 that is 54.77, cut to 54, and x is (1000 - 54.77) / 2 = 472.6, cut to
// 472. Taking x from the already cut side would give 473.
const min_size_case kMinSizeCases[] = {
    {"BelowTheRange", 10, 472, 54}, {"Lowest", 30, 472, 54},           {"Hundred", 100, 450, 100},
    {"Highest", 300, 413, 173},     {"AboveTheRange", 1000, 413, 173},
};

INSTANTIATE_TEST_SUITE_P(Scales, MinSize, ::testing::ValuesIn(kMinSizeCases),
                         [](const ::testing::TestParamInfo<min_size_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Humanoid, SizeBoxIsOnlyDrawn)
{
    command(CMD_SET_SCALE, QJsonObject{{"Scale", 10}});
    EXPECT_TRUE(humanoid->minSizeShown());
    // The box is on show, yet the reply has no trace of it.
    EXPECT_EQ(config(), (QJsonObject{{"MaskAreas", QJsonArray()}}));
    command(CMD_SET_CONFIG, QJsonObject{{"Version", 1}});
    // A load without "MinSize" takes the box away, and so does a start on another channel below.
    EXPECT_FALSE(humanoid->minSizeShown());
    command(CMD_SET_CONFIG, QJsonObject{{"Version", 1}, {"MinSize", 1000}});
    EXPECT_TRUE(humanoid->minSizeShown());
    startOn(2);
    EXPECT_FALSE(humanoid->minSizeShown());
}

} // namespace
} // namespace panel_test
