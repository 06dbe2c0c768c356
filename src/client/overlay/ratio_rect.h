#pragma once

#include "ratio_value.h"

#include <QMetaType>
#include <QRect>
#include <QRectF>
#include <QSize>

// A part of the picture: top-left corner and size. The whole picture is
// {0/1000, 0/1000, 1000/1000, 1000/1000}.
struct ratio_rect
{
    ratio_value x;
    ratio_value y;
    ratio_value w;
    ratio_value h;

    constexpr ratio_rect() = default;
    constexpr ratio_rect(ratio_value px, ratio_value py, ratio_value pw, ratio_value ph)
        : x(px), y(py), w(pw), h(ph)
    {}
    // A pixel rectangle of a widget of that size, with the size as denominators.
    ratio_rect(const QRect &r, const QSize &size);

    static constexpr ratio_rect whole()
    {
        return ratio_rect({0, 1000}, {0, 1000}, {1000, 1000}, {1000, 1000});
    }

    QRectF toRectF() const { return QRectF(x.value(), y.value(), w.value(), h.value()); }
    // Each product truncated.
    QRect toRect(const QSize &size) const;

    bool operator==(const ratio_rect &o) const
    {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
    bool operator!=(const ratio_rect &o) const { return !(*this == o); }
};

static_assert(sizeof(ratio_rect) == 32, "ratio_rect travels by value in queued calls");

Q_DECLARE_METATYPE(ratio_rect)

// Registers the type under the name "ratio_rect"; also done at start-up.
int registerRatioRectMetaType();
