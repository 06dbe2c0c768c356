#pragma once

#include "ConfigWidget.h"

#include <client/overlay/ratio_line.h>
#include <client/overlay/ratio_point.h>
#include <client/overlay/ratio_rect.h>

#include <QJsonObject>
#include <QSizeF>
#include <QVector>

class PaintController;
class QMouseEvent;

// A panel whose rule is a fixed set of regions that the user draws point by
// point over the preview: polygons (closed) or polylines (open). The areas
// come from the page's configuration; one of them is the current area, which
// the mouse draws and which may show a centred size box.
class RegionDrawerWidget : public ConfigWidget
{
    Q_OBJECT
public:
    RegionDrawerWidget(QWidget *parent, bool closed);

    // Replaces every area; maxPoints 0 means 20, others count as at least a
    // complete region and at most the panel's point limit. Area 0 becomes
    // current.
    void setRegions(const QVector<QVector<ratio_point>> &regions, int maxPoints);
    void clearRegions();
    // Empties the current area; it stays, so it can be drawn again.
    void clearCurrentRegion();
    // The whole picture as the current area.
    void setFullRegion();
    void selectRegion(int index);

    // Size boxes: a centred square for a scale of 0..10000 of the picture's
    // area, or a centred box of a fractional size.
    void setSizeBoxScale(int scale);
    void setSizeBoxScales(const QVector<int> &scales);
    void setSizeBoxSize(const QSizeF &size);
    void setSizeBoxSizes(const QVector<QSizeF> &sizes);
    void drawSizeBox();
    static ratio_rect sizeBoxFromSize(const QSizeF &size);
    static ratio_rect sizeBoxFromScale(int scale);

    // One segment per pair of consecutive points; a closed region of more
    // than 2 points also gets the segment from the first point to the last.
    static QVector<ratio_line> regionToLines(const QVector<ratio_point> &points, bool closed);
    // False, with a log line, for more areas or more points in one area than
    // a load may hold; the readers refuse such a load before they change
    // anything.
    static bool regionsWithinLimits(const QVector<QVector<ratio_point>> &regions);

    void clearTmpRegion();
    // Ends the region being drawn: stored as the current area when it is
    // complete, dropped otherwise; then regionCompleted(point).
    void commitTmpRegion(const ratio_point &point);

    // {"Areas": [{"Area": [[x, y], ...]}, ...]} with fractions of the picture.
    QJsonObject regionsToJson() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    int currentArea() const { return mCurrentArea; }
    const QVector<QVector<ratio_point>> &areas() const { return mAreas; }
    const QVector<ratio_rect> &sizeBoxes() const { return mSizeBoxes; }
    bool isClosed() const { return mClosed; }
    int maxPoints() const { return mMaxPoints; }
    int drawState() const { return mTmpRegion.drawState; }
    const QVector<ratio_point> &tmpPoints() const { return mTmpRegion.points; }
    const QVector<int> &tmpPaintIds() const { return mTmpRegion.paintIds; }
    const QVector<int> &sizeBoxIds() const { return mSizeBoxIds; }
    const QVector<QVector<int>> &areaPaintIds() const { return mPaintIds; }

protected:
    void hideEvent(QHideEvent *event) override;

    // A mouse-drawn region ended with the click at point; the base reports
    // the drawn area with regionsChanged(false).
    virtual void regionCompleted(const ratio_point &point);
    // The areas or the current area changed: true when areas were loaded or
    // another area became current, false when an area was drawn, filled or
    // cleared.
    virtual void regionsChanged(bool reload);

    PaintController *painter() const;
    // The cursor of a mouse event on the preview (tile or canvas) as a point
    // of the picture, clamped into the panel.
    ratio_point mousePoint(QObject *watched, const QMouseEvent *event) const;
    // At least 3 points for a closed region, 2 for an open one.
    bool isComplete(const QVector<ratio_point> &points) const;
    bool currentAreaValid() const { return mCurrentArea >= 0 && mCurrentArea < mAreas.size(); }
    // The current area exists and takes no more points.
    bool currentAreaLocked() const;

    struct TmpRegion
    {
        QVector<ratio_point> points;
        QVector<int> paintIds;
        // 0 idle, 1 the last point is fixed, 2 the last point follows the cursor.
        int drawState = 0;
    };

    int mCurrentArea = 0;
    QVector<QVector<ratio_point>> mAreas;
    QVector<QVector<int>> mPaintIds;
    bool mClosed = true;
    int mMaxPoints = 20;
    TmpRegion mTmpRegion;
    QVector<ratio_rect> mSizeBoxes;
    QVector<int> mSizeBoxIds;

private:
    bool mousePress(QObject *watched, QMouseEvent *event);
    bool mouseMove(QObject *watched, QMouseEvent *event);
};
