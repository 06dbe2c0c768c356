/*
 * Keeps a set of regions, draws them over the video preview and lets one of them, the current
 * area, be redrawn, filled, cleared or given a size box. mAreas and mPaintIds share their indexes,
 * and an empty area keeps its entry in both. Clicks gather in mTmpRegion until commitTmpRegion()
 * stores them in the current area or drops them. setRegions() clears the size boxes as well, so
 * boxes are set after it. Changes to the areas are reported through regionsChanged(), the hook for
 * derived panels.
 */
#include "RegionDrawerWidget.h"

#include "centred_ratio_rect.h"
#include "clamp_to_size.h"
#include "panel_limits.h"

#include <client/common/process_end.h>
#include <client/overlay/PaintController.h>
#include <client/overlay/ratio_geometry.h>
#include <client/video/VideoCanvas.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

RegionDrawerWidget::RegionDrawerWidget(QWidget *parent, bool closed)
    : ConfigWidget(parent), mClosed(closed)
{
    // The band follows the cursor also where it passes over drawn lines: the
    // canvas takes the pointer there, and without tracking Qt drops its moves.
    videoWnd()->canvas()->setMouseTracking(true);
}

PaintController *RegionDrawerWidget::painter() const
{
    return videoWnd()->paintController();
}

bool RegionDrawerWidget::isComplete(const QVector<ratio_point> &points) const
{
    return points.size() >= (mClosed ? 3 : 2);
}

// True also without a current area, so the mouse handlers return before they touch mTmpRegion. A
// complete area has to be cleared before the mouse can draw it again.
bool RegionDrawerWidget::currentAreaLocked() const
{
    return !currentAreaValid() || isComplete(mAreas.at(mCurrentArea));
}

void RegionDrawerWidget::setRegions(const QVector<QVector<ratio_point>> &regions, int maxPoints)
{
    clearRegions();
    mCurrentArea = 0;
    // A limit below a complete region would never let the mouse draw one.
    const int least = mClosed ? 3 : 2;
    // A limit of 1 becomes 3 for a closed region and 2 for an open one; 0 is tested first and
    // gives 20 rather than the minimum.
    mMaxPoints = maxPoints == 0 ? 20 : std::min(std::max(maxPoints, least), kMaxAreaPoints);
    for (int i = 0; i < regions.size(); ++i) {
        const QColor color = i == 0 ? QColor(Qt::red) : QColor(Qt::gray);
        mPaintIds.append(
            painter()->addLines(regionToLines(regions.at(i), mClosed), color, 2, Qt::SolidLine));
    }
    painter()->repaint();
    mAreas = regions;
    // Comes last, so that an override finds the new areas in place; clearRegions() above has
    // already called it once with false, while mAreas was empty.
    regionsChanged(true);
}

void RegionDrawerWidget::clearRegions()
{
    clearTmpRegion();
    setSizeBoxScales({});
    if (!mPaintIds.isEmpty()) {
        for (const QVector<int> &ids : mPaintIds)
            painter()->removeUnits(ids);
        painter()->repaint();
        mAreas.clear();
        mPaintIds.clear();
    }
    regionsChanged(false);
}

void RegionDrawerWidget::clearCurrentRegion()
{
    clearTmpRegion();
    if (currentAreaValid()) {
        painter()->removeUnits(mPaintIds.at(mCurrentArea));
        painter()->repaint();
        mPaintIds[mCurrentArea].clear();
        mAreas[mCurrentArea].clear();
    }
    regionsChanged(false);
}

void RegionDrawerWidget::setFullRegion()
{
    clearCurrentRegion();
    if (!currentAreaValid()) {
        qCritical("No area.\n");
        return;
    }
    // The corners run round the edge, (0,0), (0,1), (1,1), (1,0), so consecutive segments trace
    // the border and a closed region joins the last corner to the first.
    const QVector<ratio_point> whole = {{{0, 1000}, {0, 1000}},
                                        {{0, 1000}, {1000, 1000}},
                                        {{1000, 1000}, {1000, 1000}},
                                        {{1000, 1000}, {0, 1000}}};
    mAreas[mCurrentArea] = whole;
    mPaintIds[mCurrentArea] =
        painter()->addLines(regionToLines(whole, mClosed), Qt::red, 2, Qt::SolidLine);
    painter()->repaint();
    regionsChanged(false);
}

void RegionDrawerWidget::selectRegion(int index)
{
    if (index == mCurrentArea || index < 0 || index >= mAreas.size())
        return;
    LUMI_ASSERT(mAreas.size() == mPaintIds.size());
    // Points clicked for the old area do not follow into the new one.
    clearTmpRegion();
    if (currentAreaValid())
        painter()->setUnitsColor(mPaintIds.at(mCurrentArea), Qt::gray);
    painter()->setUnitsColor(mPaintIds.at(index), Qt::red);
    // Must precede drawSizeBox(), which picks the box by mCurrentArea.
    mCurrentArea = index;
    drawSizeBox();
    regionsChanged(true);
}

ratio_rect RegionDrawerWidget::sizeBoxFromScale(int scale)
{
    // A negative scale has no square root: it shows no box, as 0 does.
    return centredRatioRect(std::max(scale, 0), 10000);
}

ratio_rect RegionDrawerWidget::sizeBoxFromSize(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    // A size of 0.5 by 0.25 gives left 250, top 375, width 500 and height 250, all over 1000; the
    // casts cut off any further fraction.
    return ratio_rect(ratio_value(int32_t((1 - w) * 0.5 * 1000), 1000),
                      ratio_value(int32_t((1 - h) * 0.5 * 1000), 1000),
                      ratio_value(int32_t(w * 1000), 1000), ratio_value(int32_t(h * 1000), 1000));
}

void RegionDrawerWidget::setSizeBoxScale(int scale)
{
    // A box can only be replaced here. How many there are is set by setSizeBoxScales() or
    // setSizeBoxSizes(), and a call for a current area beyond them is ignored.
    if (mCurrentArea < 0 || mCurrentArea >= mSizeBoxes.size())
        return;
    mSizeBoxes[mCurrentArea] = sizeBoxFromScale(scale);
    drawSizeBox();
}

void RegionDrawerWidget::setSizeBoxScales(const QVector<int> &scales)
{
    mSizeBoxes.resize(scales.size());
    for (int i = 0; i < scales.size(); ++i)
        mSizeBoxes[i] = sizeBoxFromScale(scales.at(i));
    drawSizeBox();
}

void RegionDrawerWidget::setSizeBoxSize(const QSizeF &size)
{
    if (mCurrentArea < 0 || mCurrentArea >= mSizeBoxes.size())
        return;
    mSizeBoxes[mCurrentArea] = sizeBoxFromSize(size);
    drawSizeBox();
}

void RegionDrawerWidget::setSizeBoxSizes(const QVector<QSizeF> &sizes)
{
    mSizeBoxes.resize(sizes.size());
    for (int i = 0; i < sizes.size(); ++i)
        mSizeBoxes[i] = sizeBoxFromSize(sizes.at(i));
    drawSizeBox();
}

void RegionDrawerWidget::drawSizeBox()
{
    if (!mSizeBoxIds.isEmpty()) {
        painter()->removeUnits(mSizeBoxIds);
        mSizeBoxIds.clear();
        painter()->repaint();
    }
    if (mCurrentArea >= 0 && mCurrentArea < mSizeBoxes.size())
        mSizeBoxIds = painter()->addRect(mSizeBoxes.at(mCurrentArea), Qt::yellow, 2, Qt::SolidLine);
    painter()->repaint();
}

QVector<ratio_line> RegionDrawerWidget::regionToLines(const QVector<ratio_point> &points,
                                                      bool closed)
{
    return regionSegments(points, closed);
}

bool RegionDrawerWidget::regionsWithinLimits(const QVector<QVector<ratio_point>> &regions)
{
    if (!withinPanelLimit("areas", regions.size(), kMaxAreas))
        return false;
    for (const QVector<ratio_point> &region : regions) {
        if (!withinPanelLimit("points in an area", region.size(), kMaxAreaPoints))
            return false;
    }
    return true;
}

// Points, ids and drawState are reset together, since the next press expects an empty point list
// in state 0. The repaint is left to the caller.
void RegionDrawerWidget::clearTmpRegion()
{
    if (!mTmpRegion.paintIds.isEmpty())
        painter()->removeUnits(mTmpRegion.paintIds);
    mTmpRegion = TmpRegion();
}

void RegionDrawerWidget::commitTmpRegion(const ratio_point &point)
{
    const int n = mTmpRegion.points.size();
    // Same bounds as isComplete(): two points are stored for a polyline but dropped for a polygon.
    // So a right click drops a polygon with two fixed corners and a third following the cursor,
    // because the third is removed first.
    if (n > 1 && (n > 2 || !mClosed) && currentAreaValid()) {
        painter()->removeUnits(mPaintIds.at(mCurrentArea));
        mPaintIds[mCurrentArea] = painter()->addLines(regionToLines(mTmpRegion.points, mClosed),
                                                      Qt::red, 2, Qt::SolidLine);
        mAreas[mCurrentArea] = mTmpRegion.points;
    }
    clearTmpRegion();
    // Called for a dropped region too, and after the temporary points are gone, so an override has
    // to look in mAreas for the result.
    regionCompleted(point);
    painter()->repaint();
}

QJsonObject RegionDrawerWidget::regionsToJson() const
{
    QJsonArray areas;
    // An empty area still writes an entry, so positions in "Areas" match the area indexes.
    for (const QVector<ratio_point> &area : mAreas) {
        QJsonArray points;
        for (const ratio_point &p : area)
            points.append(QJsonArray{p.x.value(), p.y.value()});
        areas.append(QJsonObject{{"Area", points}});
    }
    return QJsonObject{{"Areas", areas}};
}

void RegionDrawerWidget::regionCompleted(const ratio_point &)
{
    regionsChanged(false);
}

void RegionDrawerWidget::regionsChanged(bool) {}

void RegionDrawerWidget::hideEvent(QHideEvent *event)
{
    // Drops a half-drawn region, so the panel starts without points when it is shown again.
    clearTmpRegion();
    ConfigWidget::hideEvent(event);
}
