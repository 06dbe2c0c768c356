#pragma once

#include "PaintUnit.h"

// A border of the given pixel width around the whole canvas.
class WndBorder final : public PaintUnit
{
public:
    WndBorder(int borderWidth, const QColor &color, const QColor &defaultColor,
              const QSize &canvasSize);

    void paint(QPainter *painter) override;
    // Top, left, bottom and right strips; the whole canvas when the border
    // would meet itself.
    QVector<QRect> rects() const override;

    int borderWidth() const { return m_borderWidth; }

private:
    int m_borderWidth;
};
