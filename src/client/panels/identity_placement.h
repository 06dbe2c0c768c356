#pragma once

#include <QRect>
#include <QSize>

// Placement of a widget unit that keeps the widget where it is: the panel
// itself places its boxes.
QRect identityPlacement(const QRect &geometry, const QSize &canvas);
