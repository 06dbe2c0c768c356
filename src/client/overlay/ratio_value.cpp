/*
 * Brings doubles into integer range before the cast, because an out-of-range conversion is
 * undefined. Unlike thousandthsOf(), ratioThousandths() saturates at the int32 limits and turns
 * NaN into 0.
 */
#include "ratio_value.h"

ratio_value ratioThousandths(double v)
{
    const double t = v * 1000.0;
    if (t != t)
        return ratio_value(0, 1000);
    if (t >= double(INT32_MAX))
        return ratio_value(INT32_MAX, 1000);
    if (t <= double(INT32_MIN))
        return ratio_value(INT32_MIN, 1000);
    return ratio_value(int32_t(t), 1000);
}

int clampedPixel(double v)
{
    // Also false for NaN, which goes to 0.
    if (!(v > -double(kMaxPixelCoordinate)))
        return v != v ? 0 : -kMaxPixelCoordinate;
    if (v > double(kMaxPixelCoordinate))
        return kMaxPixelCoordinate;
    return int(v);
}
