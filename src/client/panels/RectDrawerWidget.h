#pragma once

#include "ConfigWidget.h"

#include <client/overlay/ratio_rect.h>

#include <QJsonObject>
#include <QPoint>
#include <QVector>

class PaintController;

// A panel whose rule is a few axis-aligned rectangles: the user drags them
// with the left button and deletes them with the right one.
class RectDrawerWidget : public ConfigWidget
{
    Q_OBJECT
public:
    explicit RectDrawerWidget(QWidget *parent);

    void clearRects();
    void setRects(const QVector<ratio_rect> &rects, int maxCount);
    void addFullRect();
    QJsonObject areaToJson() const;
    void areaFromJson(const QJsonObject &data);

    const QVector<ratio_rect> &rects() const { return mRects; }
    int maxCount() const { return mMaxCount; }
    bool bandShown() const { return !mCurrentRectId.isEmpty(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    PaintController *painter() const;
    QVector<int> drawRect(const ratio_rect &rect, const QColor &color);
    void setMaxCount(int maxCount) { mMaxCount = maxCount; }

    QVector<ratio_rect> mRects;

private:
    int mMaxCount = 4;
    QVector<QVector<int>> mPaintIds;
    QPoint mPressPos;
    ratio_rect mTmpRect;
    QVector<int> mCurrentRectId;
};
