/*
 * Builds the layout for a number of channels and checks whether a layout tiles its grid.
 * buildSplitConfig takes its rectangles from cellRects, which tries the shaped layouts before the
 * plain squares, and pairs rectangle i with channel i, so the order of the rectangles decides
 * where a channel appears. validSplitConfig does not use that table: it counts how often each grid
 * unit is covered, so arrangements outside the table can pass too.
 */
#include "SplitConfig.h"

#include <client/common/process_end.h>

#include <QtGlobal>

#include <cmath>

bool SplitConfig::operator==(const SplitConfig &other) const
{
    if (grid != other.grid || wnds.size() != other.wnds.size())
        return false;
    // Order counts: the same cells listed in another order are unequal, because the index is the
    // tile that shows them.
    for (size_t i = 0; i < wnds.size(); ++i) {
        if (wnds[i].chn != other.wnds[i].chn || wnds[i].cell != other.wnds[i].cell)
            return false;
    }
    return true;
}

namespace {

struct CellLayout
{
    int count;
    int gridSize;
    std::vector<QRect> cells;
};

// The layouts that are not a plain square grid.
const std::vector<CellLayout> &shapedLayouts()
{
    // The cells of an entry must fill gridSize x gridSize units: for 8, one 3 x 3 cell and seven
    // single ones make 9 + 7 = 16 = 4 x 4.
    static const std::vector<CellLayout> layouts = {
        {6,
         3,
         {QRect(0, 0, 2, 2), QRect(2, 0, 1, 1), QRect(2, 1, 1, 1), QRect(0, 2, 1, 1),
          QRect(1, 2, 1, 1), QRect(2, 2, 1, 1)}},
        {8,
         4,
         {QRect(0, 0, 3, 3), QRect(3, 0, 1, 1), QRect(3, 1, 1, 1), QRect(3, 2, 1, 1),
          QRect(0, 3, 1, 1), QRect(1, 3, 1, 1), QRect(2, 3, 1, 1), QRect(3, 3, 1, 1)}},
        {10,
         4,
         {QRect(0, 0, 2, 2), QRect(2, 0, 2, 2), QRect(0, 2, 1, 1), QRect(1, 2, 1, 1),
          QRect(2, 2, 1, 1), QRect(3, 2, 1, 1), QRect(0, 3, 1, 1), QRect(1, 3, 1, 1),
          QRect(2, 3, 1, 1), QRect(3, 3, 1, 1)}},
    };
    return layouts;
}

std::vector<QRect> cellRects(int count, int *gridSize)
{
    for (const CellLayout &layout : shapedLayouts()) {
        if (layout.count == count) {
            *gridSize = layout.gridSize;
            return layout.cells;
        }
    }
    // Rounded down, so it is the true side only for a square: 7 gives 2, but 7 is not in the list
    // below and ends in the empty result.
    const int n = int(std::sqrt(double(count)));
    const int squares[] = {1, 4, 9, 16, 25, 36, 49, 64};
    for (int square : squares) {
        if (square == count) {
            std::vector<QRect> cells;
            for (int row = 0; row < n; ++row) {
                for (int col = 0; col < n; ++col)
                    cells.emplace_back(col, row, 1, 1);
            }
            *gridSize = n;
            return cells;
        }
    }
    return {};
}

} // namespace

SplitConfig buildSplitConfig(const std::vector<int> &channels)
{
    const int count = int(channels.size());
    int gridSize = 0;
    const std::vector<QRect> cells = cellRects(count, &gridSize);
    if (cells.empty()) {
        qCritical("Invalid split num %d.", count);
        LUMI_ASSERT(0);
    }
    SplitConfig config;
    config.grid = QSize(gridSize, gridSize);
    for (int i = 0; i < count; ++i)
        config.wnds.push_back(SplitCell{channels[i], cells[i]});
    return config;
}

bool validSplitConfig(const SplitConfig &config)
{
    const int cols = config.grid.width();
    const int rows = config.grid.height();
    // A negative size would make a negative area; no cell fits such a grid.
    const int area = (cols > 0 && rows > 0) ? cols * rows : 0;
    std::vector<int> covered(size_t(area), 0);
    if (int(config.wnds.size()) > area) {
        qCritical("Invalid split num %d baseWndNum %d.", int(config.wnds.size()), area);
        return false;
    }
    for (size_t i = 0; i < config.wnds.size(); ++i) {
        const QRect &r = config.wnds[i].cell;
        // A cell before the grid's origin lies outside it as much as one past its end.
        if (r.x() < 0 || r.y() < 0 || r.x() + r.width() > cols || r.y() + r.height() > rows) {
            qCritical("Base split(%d*%d) Wnd[%d] pos(%d, %d), size(%d, %d).", cols, rows, int(i),
                      r.x(), r.y(), r.width(), r.height());
            return false;
        }
        for (int row = r.y(); row < r.y() + r.height(); ++row) {
            for (int col = r.x(); col < r.x() + r.width(); ++col) {
                // Units are numbered row by row: on a 3 x 3 grid, row 1, column 2 is 1 * 3 + 2 =
                // 5. The bounds check above keeps the index inside covered.
                if (++covered[size_t(row * cols + col)] > 1)
                    return false;
            }
        }
    }
    // A 0 x 0 grid without cells would pass the loop below, having no unit to fail on.
    if (config.wnds.empty())
        return false;
    for (int c : covered) {
        if (c != 1)
            return false;
    }
    return true;
}
