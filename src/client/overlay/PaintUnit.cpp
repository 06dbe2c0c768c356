/*
 * Sets up the state shared by all paint units and gives empty geometry for the kinds that do not
 * override a getter; the last painted colour starts as the default, as nothing is drawn yet.
 */
#include "PaintUnit.h"

PaintUnit::PaintUnit(int type, const QColor &color, const QColor &defaultColor,
                     const QSize &canvasSize)
    : m_canvasSize(canvasSize), m_type(type), m_color(color), m_defaultColor(defaultColor),
      m_lastPainted(defaultColor)
{}

PaintUnit::~PaintUnit() = default;

QLine PaintUnit::line() const
{
    return QLine();
}

QRect PaintUnit::rect() const
{
    return QRect();
}

QVector<QRect> PaintUnit::rects() const
{
    return {};
}
