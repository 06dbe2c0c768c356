/*
 * Shows, places or hides a real widget during the paint pass instead of drawing it. The widget
 * pointer turns null when the widget is destroyed elsewhere, so it is tested before use.
 */
#include "WndIconWidget.h"

#include <QPainter>

WndIconWidget::WndIconWidget(QWidget *widget, PlacementFunction placement, const QColor &color,
                             const QColor &defaultColor, const QSize &canvasSize)
    : PaintUnit(TypeWidget, color, defaultColor, canvasSize), m_widget(widget),
      m_placement(std::move(placement))
{}

QRect WndIconWidget::rect() const
{
    if (!m_widget)
        return QRect();
    // This is the geometry the previous pass set, so a placement must be stable on its own result:
    // one that adds 10 to x would move the widget at every visible pass.
    const QRect geometry = m_widget->geometry();
    return m_placement ? m_placement(geometry, canvasSize()) : geometry;
}

void WndIconWidget::paint(QPainter *painter)
{
    const QRect r = rect();
    if (currentColor() == defaultColor()) {
        if (m_widget)
            m_widget->hide();
        painter->fillRect(r, defaultColor());
    } else if (m_widget) {
        m_widget->setGeometry(r);
        m_widget->show();
    }
    markPainted();
}
