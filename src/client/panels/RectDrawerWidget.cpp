/*
 * Lets the user draw and delete rectangles over the video preview, and carries the first of them
 * to and from JSON. A press stores one corner, moves redraw a temporary band, and the release
 * keeps that band or drops it. mRects and mPaintIds run in parallel, entry i of one holding the
 * overlay ids of entry i of the other, so both must change together. The band stays apart in
 * mTmpRect and mCurrentRectId until it is kept.
 */
#include "RectDrawerWidget.h"

#include "clamp_to_size.h"
#include "page_fraction.h"

#include <client/overlay/PaintController.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

RectDrawerWidget::RectDrawerWidget(QWidget *parent) : ConfigWidget(parent) {}

PaintController *RectDrawerWidget::painter() const
{
    return videoWnd()->paintController();
}

QVector<int> RectDrawerWidget::drawRect(const ratio_rect &rect, const QColor &color)
{
    const QVector<int> ids = painter()->addRect(rect, color, 2, Qt::SolidLine);
    painter()->setUnitsVisible(ids, true);
    return ids;
}

void RectDrawerWidget::clearRects()
{
    for (const QVector<int> &ids : mPaintIds)
        painter()->removeUnits(ids);
    mPaintIds.clear();
    painter()->removeUnits(mCurrentRectId);
    mCurrentRectId.clear();
    painter()->repaint();
    mRects.clear();
    // The rectangle being dragged goes with its band: a release must not
    // keep what is no longer on screen.
    mTmpRect = ratio_rect();
}

// A list longer than maxCount is still shown whole; the limit only stops later additions by the
// mouse or addFullRect().
void RectDrawerWidget::setRects(const QVector<ratio_rect> &rects, int maxCount)
{
    clearRects();
    mMaxCount = maxCount;
    for (const ratio_rect &r : rects)
        mPaintIds.append(drawRect(r, Qt::red));
    mRects = rects;
    painter()->repaint();
}

void RectDrawerWidget::addFullRect()
{
    if (!mCurrentRectId.isEmpty()) {
        painter()->removeUnits(mCurrentRectId);
        mCurrentRectId.clear();
    }
    if (mRects.size() >= mMaxCount)
        return;
    const ratio_rect whole = ratio_rect::whole();
    mPaintIds.append(drawRect(whole, Qt::red));
    mRects.append(whole);
    painter()->repaint();
}

// Writes only the first rectangle. With none the object has no "Area" key, which areaFromJson()
// reads back as an empty panel.
QJsonObject RectDrawerWidget::areaToJson() const
{
    if (mRects.isEmpty())
        return QJsonObject();
    const ratio_rect &r = mRects.first();
    const QJsonObject area{{"Area", QJsonObject{{"X", r.x.value()},
                                                {"Y", r.y.value()},
                                                {"W", r.w.value()},
                                                {"H", r.h.value()}}}};
    qDebug() << "area" << area;
    return area;
}

void RectDrawerWidget::areaFromJson(const QJsonObject &data)
{
    clearRects();
    if (!data.contains("Area"))
        return;
    const QJsonObject obj = data.value("Area").toObject();
    qDebug() << "area" << obj;
    const ratio_value x = pageFraction(obj.value("X"));
    const ratio_value y = pageFraction(obj.value("Y"));
    // What is stored lies in the picture: the size is cut at its edge.
    const ratio_value w(std::min(pageFraction(obj.value("W")).num, 1000 - x.num), 1000);
    // With y.num 700 and a stored height of 500, min(500, 1000 - 700) leaves 300. At y.num 1000
    // nothing is left, and the zero test below drops the rectangle.
    const ratio_value h(std::min(pageFraction(obj.value("H")).num, 1000 - y.num), 1000);
    const ratio_rect r(x, y, w, h);
    QVector<ratio_rect> list;
    if (r.w.num != 0 && r.h.num != 0)
        list.append(r);
    setRects(list, 1);
}

void RectDrawerWidget::mousePressEvent(QMouseEvent *event)
{
    mPressPos = event->pos();
    ConfigWidget::mousePressEvent(event);
}

void RectDrawerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        ConfigWidget::mouseMoveEvent(event);
        return;
    }
    painter()->removeUnits(mCurrentRectId);
    mCurrentRectId.clear();
    if (mRects.size() < mMaxCount) {
        const QPoint c = clampToSize(event->pos(), size());
        // The corners may come in either order: a press at (80, 60) with the cursor at (30, 90)
        // gives left 30, top 60, width 50 and height 30.
        const QRect band(std::min(c.x(), mPressPos.x()), std::min(c.y(), mPressPos.y()),
                         std::abs(c.x() - mPressPos.x()), std::abs(c.y() - mPressPos.y()));
        mTmpRect = ratio_rect(band, size());
        mCurrentRectId = drawRect(mTmpRect, Qt::red);
        qDebug() << mTmpRect.toRectF();
    }
    painter()->repaint();
}

void RectDrawerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The ids leave mCurrentRectId first, so the next move, which erases the band, cannot
        // erase a rectangle just kept.
        const QVector<int> ids = mCurrentRectId;
        mCurrentRectId.clear();
        // Both sides must reach a hundredth of the panel: 3 of 400 pixels is 0.0075 and is
        // dropped. Zero denominators are ruled out before value() is asked.
        const bool keep = mTmpRect.w.den != 0 && mTmpRect.h.den != 0 &&
                          mTmpRect.w.value() >= 0.01 && mTmpRect.h.value() >= 0.01;
        if (keep) {
            mPaintIds.append(ids);
            mRects.append(mTmpRect);
            qDebug() << mTmpRect.toRectF();
        } else {
            painter()->removeUnits(ids);
            painter()->repaint();
        }
        // Without this reset a later click with no move would add the same rectangle again.
        mTmpRect = ratio_rect();
    } else if (event->button() == Qt::RightButton) {
        // Any direction of drag: the band is the rectangle its corners span.
        const QRect band = QRect(mPressPos, event->pos()).normalized();
        // i stays put after a removal because the next entry slides into its place. A right click
        // without a drag spans one pixel and so deletes what lies under it.
        for (int i = 0; i < mRects.size();) {
            if (mRects.at(i).toRect(size()).intersects(band)) {
                painter()->removeUnits(mPaintIds.at(i));
                painter()->repaint();
                mPaintIds.remove(i);
                mRects.remove(i);
            } else {
                ++i;
            }
        }
    }
    ConfigWidget::mouseReleaseEvent(event);
}
