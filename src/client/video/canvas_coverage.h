#pragma once

#include <QImage>
#include <QRegion>

// The pixels of a premultiplied ARGB32 picture whose alpha is not zero, as a
// region of row bands (equal rows merged).
QRegion opaqueRegion(const QImage &picture);
