#pragma once

#include <QPoint>
#include <QSize>

// The point clamped into 0..width and 0..height of the size: a cursor
// dragged past the preview's edge stops at the edge.
QPoint clampToSize(const QPoint &point, const QSize &size);
