/*
 * Places a one-line text by its fractional corner and paints it as a filled box with the glyphs on
 * top. rect() and paint() both take the font from pixelSize(), so the measured box fits the drawn
 * text at the current canvas size.
 */
#include "WndMsg.h"

#include "paint_style.h"
#include "pen_cache.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

namespace {

QFont textFont(int pixelSize)
{
    QFont font = QApplication::font();
    // QFont::setPixelSize() needs a size above 0, so a smaller result from the size function
    // becomes 1.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

} // namespace

WndMsg::WndMsg(const QString &text, const ratio_point &topLeft, FontSizeFunction fontSize,
               const QColor &color, const QColor &defaultColor, const QSize &canvasSize)
    : PaintUnit(TypeText, color, defaultColor, canvasSize), m_topLeft(topLeft), m_text(text),
      m_fontSize(std::move(fontSize))
{}

int WndMsg::pixelSize() const
{
    return m_fontSize ? m_fontSize(canvasSize()) : 20;
}

QRect WndMsg::rect() const
{
    const QSize size = canvasSize();
    const QFontMetrics fm(textFont(pixelSize()));
    const int tw = fm.horizontalAdvance(m_text);
    const int th = fm.height();
    const int m = wndBorderWidth();
    QPoint pos = ratioPointToPixel(m_topLeft, size);
    // On a canvas 400 wide with margin 2, a text 100 wide placed at x = 350 moves left to 298.
    if (pos.x() < m)
        pos.setX(m);
    else if (pos.x() > size.width() - m - tw)
        pos.setX(size.width() - m - tw);
    if (pos.y() < 0)
        pos.setY(0);
    else if (pos.y() > size.height() - th)
        pos.setY(size.height() - th);
    return QRect(pos.x(), pos.y(), tw, th);
}

void WndMsg::paint(QPainter *painter)
{
    const QRect r = rect();
    painter->fillRect(r, defaultColor());
    // When the current colour equals the default, the fill alone is painted, which wipes the text.
    if (currentColor() != defaultColor()) {
        painter->setFont(textFont(pixelSize()));
        painter->setPen(penCache(currentColor(), 2));
        painter->drawText(QRectF(r), m_text, QTextOption());
    }
    markPainted();
}
