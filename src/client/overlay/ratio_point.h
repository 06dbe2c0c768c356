#pragma once

#include "ratio_value.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

#include <type_traits>

// A point of the picture: (0, 0) top-left, (1, 1) bottom-right.
struct ratio_point
{
    ratio_value x;
    ratio_value y;

    constexpr ratio_point() = default;
    constexpr ratio_point(ratio_value px, ratio_value py) : x(px), y(py) {}
    // A pixel position of a widget of that size, on denominator 1000
    // (truncated); a zero width or height gives 0/1000 for that axis. A
    // template, so that ratio_point({1, 2}, {3, 4}) always means fractions.
    template <typename P, typename S,
              typename =
                  std::enable_if_t<std::is_same<P, QPoint>::value && std::is_same<S, QSize>::value>>
    ratio_point(const P &pos, const S &size) : ratio_point(fromPixels(pos, size))
    {}

    QPointF toPointF() const { return QPointF(x.value(), y.value()); }

    bool operator==(const ratio_point &o) const { return x == o.x && y == o.y; }
    bool operator!=(const ratio_point &o) const { return !(*this == o); }
    // Same numerators and denominators, not only the same values.
    bool sameFractions(const ratio_point &o) const
    {
        return x.num == o.x.num && x.den == o.x.den && y.num == o.y.num && y.den == o.y.den;
    }

private:
    static ratio_point fromPixels(const QPoint &pos, const QSize &size);
};

// The pixel of a point in a widget of that size, rounded to the nearest.
QPoint ratioPointToPixel(const ratio_point &p, const QSize &size);
