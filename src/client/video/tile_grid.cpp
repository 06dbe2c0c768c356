/*
 * Moves tiles between the shared grid and its cells. A layout change runs clear() first, then
 * place() for the tiles and stretchEqually().
 */
#include "tile_grid.h"

#include "VideoWnd.h"

#include <client/device/flink_types.h>

#include <QGridLayout>

namespace tile_grid {

void clear(QGridLayout *grid, const std::vector<VideoWnd *> &tiles)
{
    for (VideoWnd *wnd : tiles) {
        wnd->resetZoom();
        wnd->setChn(-1);
        wnd->setSmartVisible(false);
        wnd->setFocusBorder(false, false);
        wnd->setOsdVisible(false);
        wnd->setBarcodeRect(false, ratio_rect());
        wnd->closeStream(false);
        wnd->hide();
        grid->removeWidget(wnd);
    }
    // QGridLayout keeps its row and column counts after widgets leave, so an old stretch would
    // still take space in a smaller layout.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 0);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
}

void place(QGridLayout *grid, VideoWnd *tile, const SplitCell &cell)
{
    // addWidget() takes row before column, hence y before x and height before width.
    grid->addWidget(tile, cell.cell.y(), cell.cell.x(), cell.cell.height(), cell.cell.width());
}

void stretchEqually(QGridLayout *grid, const QSize &size)
{
    for (int r = 0; r < size.height(); ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < size.width(); ++c)
        grid->setColumnStretch(c, 1);
}

uint32_t videoStreamMask(const SplitConfig &layout, const SplitCell &cell)
{
    const int gridArea = layout.grid.width() * layout.grid.height();
    // Exactly half is not enough: 2x2 cells of a 3x3 grid give 8 > 9, the sub stream.
    const int cellArea = cell.cell.width() * cell.cell.height();
    return 2 * cellArea > gridArea ? FLINK_MASK_MAIN : FLINK_MASK_SUB;
}

} // namespace tile_grid
