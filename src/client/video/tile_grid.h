#pragma once

#include "SplitConfig.h"

#include <cstdint>
#include <vector>

class QGridLayout;
class VideoWnd;

// The grid of tiles the live and the playback view share: taking the tiles
// out for a new layout and putting them into its cells. What a tile shows
// (its channel, overlays, streams) stays with each view.
namespace tile_grid {

// Every tile out of the grid: no channel, no zoom, no overlay, its stream
// closed (the port kept), hidden; row and column stretches cleared.
void clear(QGridLayout *grid, const std::vector<VideoWnd *> &tiles);

// The tile into its cell (grid units: column, row, span).
void place(QGridLayout *grid, VideoWnd *tile, const SplitCell &cell);

// Equal rows and columns for a layout of that grid size, whatever its cells
// span.
void stretchEqually(QGridLayout *grid, const QSize &size);

// The video stream a cell of the layout asks for: the main stream when it
// covers more than half of the grid, else the sub stream (stream mask bits).
uint32_t videoStreamMask(const SplitConfig &layout, const SplitCell &cell);

} // namespace tile_grid
