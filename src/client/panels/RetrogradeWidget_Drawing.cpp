// The direction side of RetrogradeWidget: the arrow dragged after a polygon
// closes (Version 1), the detect edge (Version 2) and the labels A and B.
#include "RetrogradeWidget.h"

#include <client/overlay/PaintController.h>
#include <client/overlay/default_label_font_size.h>
#include <client/overlay/ratio_geometry.h>

#include <QMouseEvent>

namespace {

// Distance of "B" from the detect edge, and the picture's aspect, which makes
// the perpendicular look perpendicular on screen.
const double kEndDistance = 0.08;
const double kAspect = 16.0 / 9.0;

} // namespace

RetrogradeDirection *RetrogradeWidget::currentPolygonDirection()
{
    if (mCurrentArea < 0 || mCurrentArea >= mDirections.size() || mCurrentArea >= mAreas.size() ||
        mAreas.at(mCurrentArea).size() < 3)
        return nullptr;
    return &mDirections[mCurrentArea];
}

void RetrogradeWidget::removeDirectionUnits()
{
    for (RetrogradeDirection &rec : mDirections) {
        painter()->removeUnit(rec.labelAId);
        painter()->removeUnit(rec.labelBId);
        painter()->removeUnit(rec.arrowId);
        rec.labelAId = 0;
        rec.labelBId = 0;
        rec.arrowId = 0;
    }
}

void RetrogradeWidget::regionCompleted(const ratio_point &lastPoint)
{
    // The base would report the area at once, which ends the arrow before it
    // was dragged; the arrow's end press reports it instead.
    RetrogradeDirection *rec = currentPolygonDirection();
    if (!rec)
        return;
    if (mVersion == 1) {
        mDrawingArrow = true;
        rec->start = polygonCentroid(mAreas.at(mCurrentArea));
        rec->end = lastPoint;
        drawArrow();
    } else {
        rec->detectEdge = 0;
        switchDetectLine(false);
    }
}

void RetrogradeWidget::regionsChanged(bool)
{
    if (mVersion == 1)
        drawDirectionLabels();
    else
        switchDetectLine(false);
    mDrawingArrow = false;
}

bool RetrogradeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (mDrawingArrow) {
        if (event->type() == QEvent::MouseButtonPress) {
            regionsChanged(true);
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            if (mCurrentArea >= 0 && mCurrentArea < mDirections.size())
                mDirections[mCurrentArea].end =
                    mousePoint(watched, static_cast<QMouseEvent *>(event));
            drawArrow();
            return true;
        }
    }
    return RegionDrawerWidget::eventFilter(watched, event);
}

void RetrogradeWidget::drawArrow()
{
    if (mCurrentArea < 0 || mCurrentArea >= mDirections.size())
        return;
    RetrogradeDirection &rec = mDirections[mCurrentArea];
    painter()->removeUnit(rec.arrowId);
    rec.arrowId = painter()->addLine(ratio_line(rec.start, rec.end), Qt::red, 2, Qt::SolidLine);
    painter()->repaint();
}

void RetrogradeWidget::drawDirectionLabels()
{
    removeDirectionUnits();
    if (RetrogradeDirection *rec = currentPolygonDirection()) {
        rec->labelAId = painter()->addMsg("A", rec->start, Qt::blue, defaultLabelFontSize);
        rec->labelBId = painter()->addMsg("B", rec->end, Qt::blue, defaultLabelFontSize);
    }
    painter()->repaint();
}

void RetrogradeWidget::switchDetectLine(bool advance)
{
    if (mVersion != 2) {
        qCritical("Version %d not support this operaion.", mVersion);
        return;
    }
    removeDirectionUnits();
    if (mCurrentArea >= 0 && mCurrentArea < mDirections.size() && mCurrentArea < mAreas.size()) {
        const QVector<ratio_point> &area = mAreas.at(mCurrentArea);
        RetrogradeDirection &rec = mDirections[mCurrentArea];
        if (area.size() < 3) {
            rec.start = ratio_point();
            rec.end = ratio_point();
        } else {
            // Counted on the polygon, not on the units on screen: the paint
            // layer draws no unit at all for an area with a zero-length edge.
            // A polygon of 3 or more points has as many edges, never 0.
            const int edges = regionSegments(area, true).size();
            if (advance)
                rec.detectEdge += 1;
            rec.detectEdge %= edges;
            rec.start = polygonCentroid(area);
            const ratio_line across = perpendicularPoints(polygonEdgeAt(area, rec.detectEdge, true),
                                                          kEndDistance, kAspect);
            rec.end = ratioDistance(rec.start, across.p0) > ratioDistance(rec.start, across.p1)
                          ? across.p0
                          : across.p1;
            drawDirectionLabels();
            const QVector<int> edgeIds = mPaintIds.value(mCurrentArea);
            for (int i = 0; i < edgeIds.size(); ++i)
                painter()->setUnitColor(edgeIds.at(i),
                                        i == rec.detectEdge ? QColor(Qt::green) : QColor(Qt::red));
        }
    }
    painter()->repaint();
}
