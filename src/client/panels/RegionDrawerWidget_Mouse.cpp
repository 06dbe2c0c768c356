// The mouse side of RegionDrawerWidget: regions drawn point by point on the
// preview tile and its canvas.
#include "RegionDrawerWidget.h"

#include "clamp_to_size.h"

#include <client/common/process_end.h>
#include <client/overlay/PaintController.h>

#include <QDebug>
#include <QMouseEvent>

ratio_point RegionDrawerWidget::mousePoint(QObject *watched, const QMouseEvent *event) const
{
    QPoint pos = event->pos();
    // The tile fills the panel and the canvas covers the tile, but map all
    // the same so that a margin never shifts the points.
    if (watched && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != this && isAncestorOf(widget))
            pos = widget->mapTo(const_cast<RegionDrawerWidget *>(this), pos);
    }
    return ratio_point(clampToSize(pos, size()), size());
}

bool RegionDrawerWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePress(watched, static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMove(watched, static_cast<QMouseEvent *>(event));
    default:
        return ConfigWidget::eventFilter(watched, event);
    }
}

bool RegionDrawerWidget::mousePress(QObject *watched, QMouseEvent *event)
{
    qDebug() << "MouseButtonPress " << mTmpRegion.points.size() << "/" << mMaxPoints;
    if (currentAreaLocked())
        return true;
    if (event->button() == Qt::LeftButton) {
        qDebug() << "LeftButton button clicked.";
        const ratio_point p = mousePoint(watched, event);
        if (mTmpRegion.drawState == 0) {
            LUMI_ASSERT(mTmpRegion.points.isEmpty());
            mTmpRegion.points.append(p);
            qDebug() << "record first point" << p.toPointF();
        }
        // The point that followed the cursor, if any, is now fixed.
        mTmpRegion.drawState = 1;
        if (mTmpRegion.points.size() < mMaxPoints)
            return true;
        qDebug() << "points size overflow" << mTmpRegion.points.size();
        commitTmpRegion(p);
        return true;
    }
    if (event->button() == Qt::RightButton) {
        qDebug() << "right button clicked.";
        if (mTmpRegion.drawState == 2)
            mTmpRegion.points.removeLast();
        commitTmpRegion(mousePoint(watched, event));
        return true;
    }
    return false;
}

bool RegionDrawerWidget::mouseMove(QObject *watched, QMouseEvent *event)
{
    if (currentAreaLocked())
        return true;
    if (mTmpRegion.drawState == 0) {
        qDebug() << "why left button status is unknow";
        return true;
    }
    const ratio_point p = mousePoint(watched, event);
    if (mTmpRegion.drawState == 1) {
        mTmpRegion.points.append(p);
        qDebug() << "draw second point" << p.toPointF();
    } else {
        mTmpRegion.points.last() = p;
    }
    painter()->removeUnits(mTmpRegion.paintIds);
    // The band stays open: the closing edge appears when the region ends.
    mTmpRegion.paintIds =
        painter()->addLines(regionToLines(mTmpRegion.points, false), Qt::red, 2, Qt::SolidLine);
    painter()->repaint();
    mTmpRegion.drawState = 2;
    return true;
}
