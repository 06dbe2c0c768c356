/*
 * Keeps a grid of on and off cells over the preview, draws its outlines and lets the mouse change
 * it. A load fills mScope, one bit array per row, with mCols as the common width. Press and move
 * build the pixel rectangle mBand, and release hands it to applyBand, which flips the cells it
 * touches and redraws if a cell changed. The full-area command takes the same path with a band as
 * large as the widget. Saving reads mScope back as rows of 0 and 1.
 */
#include "MdWidget.h"

#include "clamp_to_size.h"
#include "module_check.h"
#include "panel_limits.h"
#include "panel_module_factory.h"

#include <client/overlay/PaintController.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QJsonArray>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Edge k of n equal parts of a length: neighbouring cells share their edge,
// so every pixel belongs to exactly one cell.
int edge(int length, int k, int n)
{
    // For a length of 100 in 3 parts the edges are 0, 33, 66 and 100, so the last part takes the
    // spare pixel. The product is formed in 64 bits so that it cannot overflow an int.
    return int(qint64(length) * k / n);
}

} // namespace

const module_descriptor kMdModule = {MODULE_MD, &createPanelModule<MdWidget>};

MdWidget::MdWidget(QWidget *parent)
    : ConfigWidget(parent), PanelModule(this, MODULE_MD, LUMI_MODULE_CHECK_TEXT(MODULE_MD))
{
    setObjectName("MdWidget");
}

void MdWidget::clearDrawing()
{
    clearScope(true);
}

void MdWidget::clearCurrent()
{
    clearScope(false);
}

PanelModule::CommandTable MdWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_FULL_AREA,
         [](PanelModule &module, const QJsonObject &, QJsonObject &) {
             auto &md = static_cast<MdWidget &>(module);
             // The band covers the whole widget, so applyBand reaches the grid's cells without a
             // mouse event.
             md.mBand = md.rect();
             md.applyBand(true);
         }},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

bool MdWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject MdWidget::saveConfig()
{
    return configToJson();
}

bool MdWidget::cellSet(int r, int c) const
{
    // drawScope asks for row -1, column -1 and the row and column past the end, and relies on this
    // test to treat the grid's outer border like an inner line.
    if (r < 0 || r >= mScope.size() || c < 0 || c >= mCols)
        return false;
    const QBitArray &row = mScope.at(r);
    return c < row.size() && row.testBit(c);
}

void MdWidget::drawScope()
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mPaintIds);
    mPaintIds.clear();
    mDrawnCells = 0;
    const int rows = mScope.size();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < mCols; ++c)
            mDrawnCells += cellSet(r, c) ? 1 : 0;
    }
    // The outlines of the set cells as runs along the grid's lines: every
    // edge that borders a set cell, and neighbouring edges as one segment.
    // The picture is that of one outline per cell, but the unit count grows
    // with the rows and columns, not with their product.
    QVector<ratio_line> lines;
    // Called only for a run next to a set cell, so neither mCols nor rows is 0 when it divides.
    auto at = [&](int c, int r) {
        return ratio_point(ratioThousandths(double(c) / mCols), ratioThousandths(double(r) / rows));
    };
    // Horizontal lines first: line r lies between rows r - 1 and r, so there is one more line than
    // rows. With only cells 0 and 1 set in a single row of 4, this pass gives two segments, above
    // and below, and the vertical pass gives three, at columns 0, 1 and 2. Two separate outlines
    // would need eight.
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < mCols;) {
            if (!cellSet(r - 1, c) && !cellSet(r, c)) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < mCols && (cellSet(r - 1, c) || cellSet(r, c)))
                ++c;
            lines.append(ratio_line(at(first, r), at(c, r)));
        }
    }
    // The same walk down the vertical lines, where line c lies between columns c - 1 and c.
    for (int c = 0; c <= mCols; ++c) {
        for (int r = 0; r < rows;) {
            if (!cellSet(r, c - 1) && !cellSet(r, c)) {
                ++r;
                continue;
            }
            const int first = r;
            while (r < rows && (cellSet(r, c - 1) || cellSet(r, c)))
                ++r;
            lines.append(ratio_line(at(c, first), at(c, r)));
        }
    }
    for (const ratio_line &line : lines) {
        // An id of 0 is not kept, so mPaintIds holds only ids that removeUnits can be given later.
        if (const int id = pc->addLine(line, Qt::red, 2, Qt::SolidLine))
            mPaintIds.append(id);
    }
    pc->setUnitsVisible(mPaintIds, true);
    pc->repaint();
}

void MdWidget::clearScope(bool dropGrid)
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mPaintIds);
    pc->repaint();
    mPaintIds.clear();
    mDrawnCells = 0;
    // Dropping the grid leaves no rows, so the mouse has nothing to set until the next load.
    // Otherwise only the bits are cleared and the grid keeps its size.
    if (dropGrid) {
        mScope.clear();
        return;
    }
    for (QBitArray &row : mScope)
        row = QBitArray(row.size());
}

void MdWidget::applyBand(bool set)
{
    const int W = width();
    const int H = height();
    const int rows = mScope.size();
    bool changed = false;
    for (int r = 0; r < rows; ++r) {
        QBitArray &row = mScope[r];
        const int top = edge(H, r, rows);
        const int bottom = edge(H, r + 1, rows);
        for (int c = 0; c < row.size() && c < mCols; ++c) {
            const int left = edge(W, c, mCols);
            const int right = edge(W, c + 1, mCols);
            const QRect cell(left, top, right - left, bottom - top);
            // Touching a cell is enough: on a width of 100 with 3 columns, a band from x 30 to 40
            // takes columns 0 and 1, which span 0 to 32 and 33 to 65. Only a real change counts,
            // which spares the redraw when the cells already have the wanted state.
            if (cell.intersects(mBand) && row.testBit(c) != set) {
                row.setBit(c, set);
                changed = true;
            }
        }
    }
    if (changed)
        drawScope();
}

bool MdWidget::configFromJson(const QJsonObject &data)
{
    const QJsonArray scope = data.value("Scope").toArray();
    // Checked before anything changes: a refused grid leaves the old one.
    if (!withinPanelLimit("grid rows", scope.size(), kMaxGridRows))
        return false;
    int cols = 0;
    // The widest row sets the column count: rows of 3 and 5 cells give 5 columns, and the first
    // row gets two clear cells at its end.
    for (const QJsonValue &rowValue : scope)
        cols = std::max(cols, int(rowValue.toArray().size()));
    if (!withinPanelLimit("grid columns", cols, kMaxGridColumns))
        return false;
    // The old rows must go before the new ones are appended to mScope.
    clearScope(true);
    mCols = cols;
    for (const QJsonValue &rowValue : scope) {
        const QJsonArray cells = rowValue.toArray();
        // Short rows are padded: every cell the reply reports can be set.
        QBitArray row(mCols);
        for (int i = 0; i < cells.size(); ++i)
            row.setBit(i, cells.at(i).toInt(0) != 0);
        mScope.append(row);
    }
    qDebug() << "md scope" << mScope;
    drawScope();
    return true;
}

QJsonObject MdWidget::configToJson() const
{
    QJsonArray rows;
    for (const QBitArray &row : mScope) {
        QJsonArray cells;
        for (int c = 0; c < mCols; ++c)
            cells.append(c < row.size() && row.testBit(c) ? 1 : 0);
        rows.append(cells);
    }
    return QJsonObject{{"Scope", rows}};
}

void MdWidget::setVisible(bool visible)
{
    // Hiding drops the grid as well as its drawing, so the panel needs a new config when it is
    // shown again.
    if (!visible)
        clearScope(true);
    ConfigWidget::setVisible(visible);
}

void MdWidget::mousePressEvent(QMouseEvent *event)
{
    mPressPos = event->pos();
    // A band of one pixel lets a click without any movement change the cell under it.
    mBand = QRect(mPressPos, QSize(1, 1));
    ConfigWidget::mousePressEvent(event);
}

void MdWidget::mouseMoveEvent(QMouseEvent *event)
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mBandIds);
    mBandIds.clear();
    // Clamping keeps the band inside the widget when the drag leaves it, and normalized allows a
    // drag in any direction from the press point.
    const QPoint c = clampToSize(event->pos(), size());
    mBand = QRect(c, mPressPos).normalized();
    mBandIds = pc->addRect(ratio_rect(mBand, size()), Qt::red, 2, Qt::SolidLine);
    pc->setUnitsVisible(mBandIds, true);
    pc->repaint();
    ConfigWidget::mouseMoveEvent(event);
}

void MdWidget::mouseReleaseEvent(QMouseEvent *event)
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mBandIds);
    mBandIds.clear();
    // Needed even though applyBand may draw: it repaints only when a cell changed, and the band
    // must disappear in either case.
    pc->repaint();
    applyBand(event->button() == Qt::LeftButton);
    ConfigWidget::mouseReleaseEvent(event);
}
