#pragma once

#include "PaintUnit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Where a widget goes: from its current geometry and the canvas size.
using PlacementFunction = std::function<QRect(const QRect &geometry, const QSize &canvas)>;

// A real widget over the video (owned by its caller): shown and placed while
// the unit is visible, hidden otherwise.
class WndIconWidget final : public PaintUnit
{
public:
    WndIconWidget(QWidget *widget, PlacementFunction placement, const QColor &color,
                  const QColor &defaultColor, const QSize &canvasSize);

    void paint(QPainter *painter) override;
    QRect rect() const override;

    QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
    PlacementFunction m_placement;
};
