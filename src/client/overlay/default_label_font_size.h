#pragma once

#include <QSize>

// Pixel size of the overlay's labels and counter texts, and of the panels'
// rule labels: 20 whatever the canvas size.
int defaultLabelFontSize(const QSize &canvas);
