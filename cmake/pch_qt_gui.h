// Qt Gui's most used headers over the Core ones: the precompiled header of
// what draws images but has no widget.
#pragma once

#include "pch_qt_core.h"

#include <QColor>
#include <QImage>
#include <QPainter>
