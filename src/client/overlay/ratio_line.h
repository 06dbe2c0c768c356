#pragma once

#include "ratio_point.h"
#include "ratio_rect.h"

#include <QVector>

// A segment of the picture.
struct ratio_line
{
    ratio_point p0;
    ratio_point p1;

    constexpr ratio_line() = default;
    constexpr ratio_line(const ratio_point &a, const ratio_point &b) : p0(a), p1(b) {}

    bool operator==(const ratio_line &o) const { return p0 == o.p0 && p1 == o.p1; }
};

// The four edges of a rectangle: top, bottom, left, right; every corner on
// denominator 1000 (truncated).
QVector<ratio_line> ratioRectToLines(const ratio_rect &r);
