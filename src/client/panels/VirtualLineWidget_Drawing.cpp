// The direction side of VirtualLineWidget: the sides A and B of the current
// line and, in Version 2, the arrow to the crossing side.
#include "VirtualLineWidget.h"

#include <client/overlay/PaintController.h>
#include <client/overlay/default_label_font_size.h>
#include <client/overlay/ratio_arithmetic.h>
#include <client/overlay/ratio_geometry.h>

#include <utility>

namespace {

// Distance of the sides from the line, and the picture's aspect, which makes
// the perpendicular look perpendicular on screen.
const double kSideDistance = 0.1;
const double kAspect = 16.0 / 9.0;
const double kHeadLength = 0.02;
const double kHeadAngle = 0.5;

// Texts are placed by their top-left corner: a label before its point along
// an axis moves back by more than its own size.
ratio_value labelShift(bool before)
{
    return ratio_value(before ? -50 : 20, 1000);
}

} // namespace

bool VirtualLineWidget::currentDirectionValid() const
{
    return mCurrentArea >= 0 && mCurrentArea < mDirections.size() && mCurrentArea < mAreas.size();
}

void VirtualLineWidget::removeDirectionUnits()
{
    for (VirtualLineDirection &rec : mDirections) {
        painter()->removeUnit(rec.labelAId);
        painter()->removeUnit(rec.labelBId);
        painter()->removeUnits(rec.arrowIds);
        rec.labelAId = 0;
        rec.labelBId = 0;
        rec.arrowIds.clear();
    }
}

void VirtualLineWidget::regionsChanged(bool keep)
{
    removeDirectionUnits();
    if (!currentDirectionValid()) {
        painter()->repaint();
        return;
    }
    const QVector<ratio_point> &area = mAreas.at(mCurrentArea);
    VirtualLineDirection &rec = mDirections[mCurrentArea];
    if (area.size() <= 1) {
        // A cleared line loses its sides; loaded ones stay as the page sent
        // them, so that they come back.
        if (!keep) {
            rec.p0 = ratio_point();
            rec.p1 = ratio_point();
            rec.p2 = ratio_point();
        }
        painter()->repaint();
        return;
    }
    if (mVersion == 1) {
        const ratio_line sides =
            perpendicularPoints(longestEdge(area, false), kSideDistance, kAspect);
        // Loaded or flipped sides stay as they are.
        if (!keep) {
            rec.p0 = sides.p0;
            rec.p1 = sides.p1;
        }
    } else {
        const ratio_line edge = polygonEdgeAt(area, 0, false);
        const ratio_line sides = perpendicularPoints(edge, kSideDistance, kAspect);
        rec.p0 = (edge.p0 + edge.p1) / 2.0;
        if (!keep) {
            rec.p1 = sides.p0;
            rec.p2 = sides.p1;
        } else if (ratioDistance(sides.p0, rec.p1) < ratioDistance(sides.p1, rec.p1)) {
            // The loaded tip picks the side it is nearer to.
            rec.p1 = sides.p0;
            rec.p2 = sides.p1;
        } else {
            rec.p1 = sides.p1;
            rec.p2 = sides.p0;
        }
    }
    drawDirection();
}

void VirtualLineWidget::drawDirection()
{
    if (!currentDirectionValid())
        return;
    VirtualLineDirection &rec = mDirections[mCurrentArea];
    if (mVersion == 2) {
        rec.arrowIds =
            painter()->addLines(makeArrowLines(ratio_line(rec.p0, rec.p1), kHeadLength, kHeadAngle),
                                Qt::blue, 2, Qt::SolidLine);
    }
    const bool aRightOfB = rec.p0.x.value() > rec.p1.x.value();
    const bool aBelowB = rec.p0.y.value() > rec.p1.y.value();
    // A side that was never set has no place: it shows no label rather than
    // one beside the picture's corner.
    if (!hasZeroDenominator(rec.p0)) {
        const ratio_point at(labelShift(!aRightOfB), labelShift(!aBelowB));
        rec.labelAId = painter()->addMsg("A", rec.p0 + at, Qt::blue, defaultLabelFontSize);
    }
    if (!hasZeroDenominator(rec.p1)) {
        const ratio_point at(labelShift(aRightOfB), labelShift(aBelowB));
        rec.labelBId = painter()->addMsg("B", rec.p1 + at, Qt::blue, defaultLabelFontSize);
    }
    painter()->repaint();
}

void VirtualLineWidget::flipDirection()
{
    removeDirectionUnits();
    if (currentDirectionValid() && mAreas.at(mCurrentArea).size() > 1) {
        VirtualLineDirection &rec = mDirections[mCurrentArea];
        if (mVersion == 1)
            std::swap(rec.p0, rec.p1);
        else
            std::swap(rec.p1, rec.p2);
        drawDirection();
        return;
    }
    painter()->repaint();
}
