/*
 * Draws a frame as filled strips, worked out from the canvas size at each paint so that they
 * follow a resize.
 */
#include "WndBorder.h"

#include <QPainter>

WndBorder::WndBorder(int borderWidth, const QColor &color, const QColor &defaultColor,
                     const QSize &canvasSize)
    : PaintUnit(TypeBorder, color, defaultColor, canvasSize), m_borderWidth(borderWidth)
{}

QVector<QRect> WndBorder::rects() const
{
    const int W = canvasSize().width();
    const int H = canvasSize().height();
    const int bw = m_borderWidth;
    // Width 2 on a 100 x 50 canvas puts the bottom strip at y 48 and the right one at x 98. On a
    // canvas 4 wide, 2 * 2 < 4 fails and the whole area is filled.
    if (2 * bw < W && 2 * bw < H)
        return {QRect(0, 0, W, bw), QRect(0, 0, bw, H), QRect(0, H - bw, W, bw),
                QRect(W - bw, 0, bw, H)};
    return {QRect(0, 0, W, H)};
}

void WndBorder::paint(QPainter *painter)
{
    const QColor c = currentColor();
    for (const QRect &r : rects())
        painter->fillRect(r, c);
    markPainted();
}
