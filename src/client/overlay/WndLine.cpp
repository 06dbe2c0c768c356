/*
 * Stores the ends of a line as fractions and converts them to pixels at each paint, so the line
 * follows the canvas size.
 */
#include "WndLine.h"

#include "paint_style.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

WndLine::WndLine(const ratio_line &line, int width, int penStyle, const QColor &color,
                 const QColor &defaultColor, const QSize &canvasSize)
    : PaintUnit(TypeLine, color, defaultColor, canvasSize), m_p0(line.p0), m_p1(line.p1),
      m_width(width), m_penStyle(penStyle)
{}

QLine WndLine::line() const
{
    const QSize size = canvasSize();
    const int m = wndBorderWidth();
    auto inside = [&](const ratio_point &p) {
        // Both ends are held inside a margin of m pixels: with m 2 and a width of 100, x 0 becomes
        // 2 and x 100 becomes 98. At width 3 the minimum gives at most 1, which the maximum lifts
        // to 2.
        const QPoint px = ratioPointToPixel(p, size);
        // std::max first: a canvas narrower than the margins keeps x at m.
        return QPoint(std::max(m, std::min(px.x(), size.width() - m)),
                      std::max(m, std::min(px.y(), size.height() - m)));
    };
    return QLine(inside(m_p0), inside(m_p1));
}

void WndLine::paint(QPainter *painter)
{
    // The square cap extends the line by half the pen width beyond each end.
    painter->setPen(QPen(QBrush(currentColor()), m_width, Qt::PenStyle(m_penStyle), Qt::SquareCap,
                         Qt::BevelJoin));
    painter->drawLine(line());
    markPainted();
}
