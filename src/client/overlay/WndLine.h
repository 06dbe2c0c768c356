/*
 * Keeps a line's two end points as fractions of the picture, with a width and a pen style; only
 * the pen style has a setter here, so moving the line takes a new object.
 */
#pragma once

#include "PaintUnit.h"
#include "ratio_line.h"

// A line between two picture points, kept 2 pixels inside the canvas.
class WndLine final : public PaintUnit
{
public:
    WndLine(const ratio_line &line, int width, int penStyle, const QColor &color,
            const QColor &defaultColor, const QSize &canvasSize);

    void paint(QPainter *painter) override;
    QLine line() const override;

    const ratio_point &p0() const { return m_p0; }
    const ratio_point &p1() const { return m_p1; }
    int width() const { return m_width; }
    int penStyle() const { return m_penStyle; }
    void setPenStyle(int style) { m_penStyle = style; }

private:
    ratio_point m_p0;
    ratio_point m_p1;
    int m_width;
    int m_penStyle;
};
