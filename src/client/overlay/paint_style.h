#pragma once

#include <QColor>
#include <QSize>

// The focus-border colour, rgb(0, 210, 250).
QColor wndBorderColor();
// The focus-border width, and the margin that keeps lines and texts off the
// canvas edge.
int wndBorderWidth();
// Pixel size of a channel label: a twentieth of the canvas height, 20 to 30.
int osdFontPixelSize(const QSize &canvas);
