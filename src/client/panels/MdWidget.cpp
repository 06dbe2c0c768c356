#include "MdWidget.h"

#include "clamp_to_size.h"
#include "module_check.h"

#include <client/video/PaintController.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QJsonArray>
#include <QMouseEvent>

#include <algorithm>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new MdWidget(nullptr);
    *widget = module;
    return module;
}

// Edge k of n equal parts of a length: neighbouring cells share their edge,
// so every pixel belongs to exactly one cell.
int edge(int length, int k, int n)
{
    return int(qint64(length) * k / n);
}

} // namespace

const module_descriptor kMdModule = {MODULE_MD, &createModule};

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

bool MdWidget::handleCommand(int command, const QJsonObject &, QJsonObject &)
{
    if (command != 401)
        return false;
    mBand = rect();
    applyBand(true);
    return true;
}

bool MdWidget::loadConfig(const QJsonObject &data)
{
    configFromJson(data);
    return true;
}

QJsonObject MdWidget::saveConfig()
{
    return configToJson();
}

void MdWidget::drawScope()
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mPaintIds);
    mPaintIds.clear();
    mDrawnCells = 0;
    const int rows = mScope.size();
    for (int r = 0; r < rows; ++r) {
        const QBitArray &row = mScope.at(r);
        for (int c = 0; c < mCols && c < row.size(); ++c) {
            if (!row.testBit(c))
                continue;
            const ratio_rect cell({c, mCols}, {r, rows}, {1, mCols}, {1, rows});
            mPaintIds += pc->addRect(cell, Qt::red, 2, Qt::SolidLine);
            ++mDrawnCells;
        }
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
            if (cell.intersects(mBand) && row.testBit(c) != set) {
                row.setBit(c, set);
                changed = true;
            }
        }
    }
    if (changed)
        drawScope();
}

void MdWidget::configFromJson(const QJsonObject &data)
{
    clearScope(true);
    mCols = 0;
    const QJsonArray scope = data.value("Scope").toArray();
    for (const QJsonValue &rowValue : scope) {
        const QJsonArray cells = rowValue.toArray();
        QBitArray row(cells.size());
        for (int i = 0; i < cells.size(); ++i)
            row.setBit(i, cells.at(i).toInt(0) != 0);
        mScope.append(row);
        mCols = std::max(mCols, row.size());
    }
    qDebug() << "md scope" << mScope;
    drawScope();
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
    if (!visible)
        clearScope(true);
    ConfigWidget::setVisible(visible);
}

void MdWidget::mousePressEvent(QMouseEvent *event)
{
    mPressPos = event->pos();
    mBand = QRect(mPressPos, QSize(1, 1));
    ConfigWidget::mousePressEvent(event);
}

void MdWidget::mouseMoveEvent(QMouseEvent *event)
{
    PaintController *pc = videoWnd()->paintController();
    pc->removeUnits(mBandIds);
    mBandIds.clear();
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
    pc->repaint();
    applyBand(event->button() == Qt::LeftButton);
    ConfigWidget::mouseReleaseEvent(event);
}
