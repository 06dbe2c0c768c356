#pragma once

#include <QMetaType>
#include <QRect>
#include <QSize>

#include <vector>

// One tile of a layout: the channel it shows and where it sits on the grid.
struct SplitCell
{
    int chn = -1; // 0-based channel, -1 for an empty cell
    QRect cell;   // in grid units: x = column, y = row, size = columns x rows spanned
};

// A layout of tiles on a grid; cell i is shown by tile i of the view.
struct SplitConfig
{
    QSize grid; // columns x rows; (-1 x -1) when no layout is set
    std::vector<SplitCell> wnds;

    bool operator==(const SplitConfig &other) const;
    bool operator!=(const SplitConfig &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(SplitConfig)

// The layout for channels.size() cells, cell i showing channels[i]. The count
// must be a supported one (or a square such as 49 or 64); any other count
// ends the process.
SplitConfig buildSplitConfig(const std::vector<int> &channels);

// True when the cells cover the grid exactly once.
bool validSplitConfig(const SplitConfig &config);
