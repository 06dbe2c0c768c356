// The tile grid both views lay their tiles out with.
#include <client/device/flink_types.h>
#include <client/video/SplitConfig.h>
#include <client/video/VideoWnd.h>
#include <client/video/tile_grid.h>

#include <QGridLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

// The tiles start as children of the parent but outside the layout, so each test decides what is
// placed. The parent owns both the layout and the tiles.
struct grid_fixture
{
    grid_fixture()
    {
        parent.resize(640, 360);
        layout = new QGridLayout(&parent);
        for (int i = 0; i < 4; ++i)
            tiles.push_back(new VideoWnd(i, 0, &parent));
        parent.show();
    }
    QWidget parent;
    QGridLayout *layout = nullptr;
    std::vector<VideoWnd *> tiles;
};

// One large cell and three small ones, as a 1+3 layout would give.
std::vector<SplitCell> cells()
{
    // Channel first, then x, y, width and height in grid cells. The areas 4 + 1 + 1 + 3 fill a 3 x
    // 3 grid.
    return {{4, QRect(0, 0, 2, 2)},
            {5, QRect(2, 0, 1, 1)},
            {6, QRect(2, 1, 1, 1)},
            {7, QRect(0, 2, 3, 1)}};
}

TEST(TileGrid, PlacesEachTileInItsCellWithEqualRowsAndColumns)
{
    grid_fixture f;
    const std::vector<SplitCell> layout = cells();
    for (size_t i = 0; i < layout.size(); ++i)
        tile_grid::place(f.layout, f.tiles[i], layout[i]);
    tile_grid::stretchEqually(f.layout, QSize(3, 3));
    for (size_t i = 0; i < layout.size(); ++i) {
        // A tile missing from the layout leaves these at -1 and so fails the comparison.
        int row = -1, column = -1, rows = -1, columns = -1;
        f.layout->getItemPosition(f.layout->indexOf(f.tiles[i]), &row, &column, &rows, &columns);
        // The layout reports row before column while QRect takes x first, hence the swap. The wide
        // cell comes back as row 2, column 0, 1 row, 3 columns and must equal QRect(0, 2, 3, 1).
        EXPECT_EQ(QRect(column, row, columns, rows), layout[i].cell) << "tile " << i;
    }
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(f.layout->rowStretch(r), 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(f.layout->columnStretch(c), 1);
}

TEST(TileGrid, ClearTakesEveryTileOutAndKeepsNoStretch)
{
    grid_fixture f;
    const std::vector<SplitCell> layout = cells();
    for (size_t i = 0; i < layout.size(); ++i) {
        // Gives each tile a channel, visibility and a place, so that clear has something to undo.
        f.tiles[i]->setChn(layout[i].chn);
        f.tiles[i]->show();
        tile_grid::place(f.layout, f.tiles[i], layout[i]);
    }
    tile_grid::stretchEqually(f.layout, QSize(3, 3));
    tile_grid::clear(f.layout, f.tiles);
    EXPECT_EQ(f.layout->count(), 0);
    for (VideoWnd *t : f.tiles) {
        EXPECT_EQ(t->chn(), -1);
        EXPECT_FALSE(t->isVisible());
        EXPECT_FALSE(t->isZoomed());
    }
    // QGridLayout keeps its row and column counts after its items are taken out, so a stretch left
    // behind would still claim space in a smaller grid laid out next.
    for (int r = 0; r < f.layout->rowCount(); ++r)
        EXPECT_EQ(f.layout->rowStretch(r), 0);
    for (int c = 0; c < f.layout->columnCount(); ++c)
        EXPECT_EQ(f.layout->columnStretch(c), 0);
}

struct stream_row
{
    const char *name;
    QSize grid;
    QRect cell;
    // The stream mask expected for the cell.
    uint32_t mask;
};

void PrintTo(const stream_row &row, std::ostream *os)
{
    *os << row.name;
}

class TileGridStream : public ::testing::TestWithParam<stream_row>
{
};

// Main stream for a cell over half the grid, sub stream otherwise.
TEST_P(TileGridStream, MainOnlyForACellOverHalfTheGrid)
{
    // Only the grid is filled in; the choice has to follow from the grid and the one cell passed.
    SplitConfig layout;
    layout.grid = GetParam().grid;
    EXPECT_EQ(tile_grid::videoStreamMask(layout, SplitCell{0, GetParam().cell}), GetParam().mask);
}

// Compares areas: 4 of 9 is under half and 1 of 2 is exactly half, so both take the sub stream,
// while 9 of 16 is over half and takes the main one.
INSTANTIATE_TEST_SUITE_P(
    Rows, TileGridStream,
    ::testing::Values(stream_row{"Single", {1, 1}, {0, 0, 1, 1}, FLINK_MASK_MAIN},
                      stream_row{"QuarterOfFour", {2, 2}, {0, 0, 1, 1}, FLINK_MASK_SUB},
                      stream_row{"FourOfNine", {3, 3}, {0, 0, 2, 2}, FLINK_MASK_SUB},
                      stream_row{"HalfIsNotMore", {2, 1}, {0, 0, 1, 1}, FLINK_MASK_SUB},
                      stream_row{"NineOfSixteen", {4, 4}, {0, 0, 3, 3}, FLINK_MASK_MAIN}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
