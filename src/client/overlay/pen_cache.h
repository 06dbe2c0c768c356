#pragma once

#include <QColor>
#include <QPen>

// Pens for texts, kept for the life of the process (GUI thread only): the
// first cached pen of that colour and width, else a new solid one.
const QPen &penCache(const QColor &color, int width);
