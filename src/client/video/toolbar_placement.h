#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Global position of a view's toolbar of size bar for its focused tile: under
// the tile when it fits in the view, else inside the tile's bottom edge when
// the tile is large enough, else above it; centred on the tile and always
// within the view's width.
QPoint toolBarPosition(const QWidget *view, const QWidget *tile, QSize bar);
