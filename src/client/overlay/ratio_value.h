#pragma once

#include <cstdint>

// One picture coordinate as an exact fraction: values from the page come on
// denominator 1000, values measured in pixels on the widget's size. Fractions
// are never reduced.
struct ratio_value
{
    int32_t num = 0;
    int32_t den = 0;

    constexpr ratio_value() = default;
    constexpr ratio_value(int32_t n, int32_t d) : num(n), den(d) {}

    // 0 when the denominator is 0.
    double value() const { return den == 0 ? 0.0 : double(num) / double(den); }

    // Equal values, whatever the denominators (1/2 == 500/1000, x/0 == 0/1000).
    bool operator==(const ratio_value &o) const { return value() == o.value(); }
    bool operator!=(const ratio_value &o) const { return !(*this == o); }
};

// v on denominator 1000, truncated toward zero.
ratio_value ratioThousandths(double v);

// Pixel coordinates from fractions: a recorder's rectangle may carry values
// up to +-1e6 (or anything an int32 holds), which times a tile's size does
// not fit an int. Far beyond any screen, and still summable without overflow.
constexpr int kMaxPixelCoordinate = 1 << 24;
// v truncated toward zero into +-kMaxPixelCoordinate.
int clampedPixel(double v);
