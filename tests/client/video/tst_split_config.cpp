/*
 * Drives the split-screen layout code with hand-written tables and compares the result cell by
 * cell. One table gives a channel count and the grid and cells expected from buildSplitConfig; the
 * other gives finished layouts, sound and broken, and the verdict expected from validSplitConfig
 * along with the number of critical messages it logs. The first test also passes each built layout
 * to the validity check, so the two functions are held to agree. Short tests at the end cover
 * equality of layouts and the channel label.
 */
#include <client/overlay/channel_name.h>
#include <client/video/SplitConfig.h>

#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Puts a layout together without buildSplitConfig, so it can hold gaps, overlaps or a negative
// grid. Each cell gets channel 0.
SplitConfig layoutOf(QSize grid, const std::vector<QRect> &cells)
{
    SplitConfig config;
    config.grid = grid;
    for (const QRect &r : cells)
        config.wnds.push_back(SplitCell{0, r});
    return config;
}

struct CellsRow
{
    const char *name;
    int count;
    QSize grid;
    // In tile order, as x, y, width, height counted in grid cells.
    std::vector<QRect> cells;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the row
// type. Without it a failure prints the raw bytes of the row.
void PrintTo(const CellsRow &row, std::ostream *os)
{
    *os << row.name;
}

class SplitCells : public ::testing::TestWithParam<CellsRow>
{
};

// Goes row by row with the column moving fastest: for n = 2 the cells are 0,0 then 1,0 then 0,1
// then 1,1.
std::vector<QRect> squareCells(int n)
{
    std::vector<QRect> cells;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            cells.emplace_back(col, row, 1, 1);
    return cells;
}

} // namespace

TEST_P(SplitCells, BuildsTheCellsInTileOrderAndCoversTheGridOnce)
{
    const CellsRow &row = GetParam();
    std::vector<int> channels;
    // The second entry is -1 and the rest start at 100, so four channels are 100, -1, 102, 103.
    // The -1 must come back in its own cell and not be dropped or shift the others.
    for (int i = 0; i < row.count; ++i)
        channels.push_back(i == 1 ? -1 : 100 + i);
    const SplitConfig config = buildSplitConfig(channels);
    EXPECT_EQ(config.grid, row.grid);
    // The loop below indexes both lists, so a wrong size has to stop the test here.
    ASSERT_EQ(config.wnds.size(), row.cells.size());
    for (size_t i = 0; i < row.cells.size(); ++i) {
        EXPECT_EQ(config.wnds[i].cell, row.cells[i]) << "cell " << i;
        EXPECT_EQ(config.wnds[i].chn, channels[i]) << "cell " << i;
    }
    EXPECT_TRUE(validSplitConfig(config));
}

// The layouts with large cells still fill their grid: six is 4 + 5 x 1 = 9 of 3 x 3, eight is 9 +
// 7 x 1 = 16 of 4 x 4, ten is 2 x 4 + 8 x 1 = 16.
INSTANTIATE_TEST_SUITE_P(
    Counts, SplitCells,
    ::testing::Values(
        CellsRow{"one", 1, QSize(1, 1), squareCells(1)},
        CellsRow{"four", 4, QSize(2, 2), squareCells(2)},
        CellsRow{"six",
                 6,
                 QSize(3, 3),
                 {QRect(0, 0, 2, 2), QRect(2, 0, 1, 1), QRect(2, 1, 1, 1), QRect(0, 2, 1, 1),
                  QRect(1, 2, 1, 1), QRect(2, 2, 1, 1)}},
        CellsRow{"eight",
                 8,
                 QSize(4, 4),
                 {QRect(0, 0, 3, 3), QRect(3, 0, 1, 1), QRect(3, 1, 1, 1), QRect(3, 2, 1, 1),
                  QRect(0, 3, 1, 1), QRect(1, 3, 1, 1), QRect(2, 3, 1, 1), QRect(3, 3, 1, 1)}},
        CellsRow{"nine", 9, QSize(3, 3), squareCells(3)},
        CellsRow{"ten",
                 10,
                 QSize(4, 4),
                 {QRect(0, 0, 2, 2), QRect(2, 0, 2, 2), QRect(0, 2, 1, 1), QRect(1, 2, 1, 1),
                  QRect(2, 2, 1, 1), QRect(3, 2, 1, 1), QRect(0, 3, 1, 1), QRect(1, 3, 1, 1),
                  QRect(2, 3, 1, 1), QRect(3, 3, 1, 1)}},
        CellsRow{"sixteen", 16, QSize(4, 4), squareCells(4)},
        CellsRow{"twentyfive", 25, QSize(5, 5), squareCells(5)},
        CellsRow{"thirtysix", 36, QSize(6, 6), squareCells(6)},
        CellsRow{"fortynine", 49, QSize(7, 7), squareCells(7)},
        CellsRow{"sixtyfour", 64, QSize(8, 8), squareCells(8)}),
    [](const ::testing::TestParamInfo<CellsRow> &info) { return std::string(info.param.name); });

TEST(SplitBuild, UnsupportedCountEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The process ends with code 0, which EXPECT_DEATH would not accept. The group in the middle
    // of the pattern also matches newlines, so other output may stand between the two messages.
    EXPECT_EXIT(buildSplitConfig(std::vector<int>(5, 0)), ::testing::ExitedWithCode(0),
                "Invalid split num 5\\.(.|\n)*ASSERT!\n >Condition: 0");
}

struct ValidRow
{
    const char *name;
    SplitConfig config;
    bool valid;
    int criticals; // messages logged
};

void PrintTo(const ValidRow &row, std::ostream *os)
{
    *os << row.name;
}

class SplitValid : public ::testing::TestWithParam<ValidRow>
{
};

TEST_P(SplitValid, AcceptsOnlyAnExactCover)
{
    // Must exist before the call below, so that what the check logs is counted.
    test_support::message_capture messages;
    EXPECT_EQ(validSplitConfig(GetParam().config), GetParam().valid);
    EXPECT_EQ(messages.criticals().size(), GetParam().criticals)
        << messages.criticals().join('|').toStdString();
}

namespace {

// Replaces one cell, 0 to 5, of the valid six layout. Cell 0 is the large one, 1 and 2 lie to its
// right, 3 to 5 form the bottom row.
SplitConfig sixWith(int cell, QRect r)
{
    SplitConfig config = buildSplitConfig(std::vector<int>(6, 0));
    config.wnds[size_t(cell)].cell = r;
    return config;
}

} // namespace

// In the second row the moved cell overlaps the large one and leaves 2,0 open; the areas still add
// up to 9, so a check of the sum alone would miss it. Overlaps and gaps inside the grid log
// nothing, while cells outside it, too many cells or a negative grid log one message.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SplitValid,
    ::testing::Values(
        ValidRow{"six", buildSplitConfig(std::vector<int>(6, 0)), true, 0},
        ValidRow{"sixSecondCellOverLargeOne", sixWith(1, QRect(1, 0, 1, 1)), false, 0},
        ValidRow{"gap",
                 layoutOf(QSize(2, 2), {QRect(0, 0, 1, 1), QRect(1, 0, 1, 1), QRect(0, 1, 1, 1)}),
                 false, 0},
        ValidRow{"pastRightEdge", sixWith(1, QRect(2, 0, 2, 1)), false, 1},
        ValidRow{"pastBottomEdge", sixWith(5, QRect(2, 2, 1, 2)), false, 1},
        ValidRow{"beforeLeftEdge", sixWith(3, QRect(-1, 2, 1, 1)), false, 1},
        ValidRow{"moreCellsThanGrid", layoutOf(QSize(1, 1), {QRect(0, 0, 1, 1), QRect(0, 0, 1, 1)}),
                 false, 1},
        ValidRow{"noCells", layoutOf(QSize(2, 2), {}), false, 0},
        ValidRow{"noLayout", SplitConfig(), false, 0},
        ValidRow{"negativeGrid", layoutOf(QSize(-2, 3), {QRect(0, 0, 1, 1)}), false, 1}),
    [](const ::testing::TestParamInfo<ValidRow> &info) { return std::string(info.param.name); });

TEST(SplitConfigEquality, ComparesGridAndEveryCell)
{
    const SplitConfig four = buildSplitConfig({0, 1, 2, 3});
    EXPECT_TRUE(four == buildSplitConfig({0, 1, 2, 3}));
    EXPECT_FALSE(four == buildSplitConfig({0, 1, 2, 4}));
    EXPECT_FALSE(four == buildSplitConfig({0}));
    // Each copy below differs from the original in one property, so the comparison has to look at
    // that property to notice.
    SplitConfig moved = four;
    moved.wnds[3].cell.setWidth(2);
    EXPECT_FALSE(four == moved);
    SplitConfig wider = four;
    wider.grid = QSize(3, 2);
    EXPECT_FALSE(four == wider);
}

TEST(ChannelName, IsDAndTheOneBasedNumber)
{
    EXPECT_EQ(channelName(0), QString("D1"));
    EXPECT_EQ(channelName(35), QString("D36"));
}
