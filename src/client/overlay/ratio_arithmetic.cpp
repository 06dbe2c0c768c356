/*
 * Does its sums in doubles and brings each result back to thousandths through thousandthsOf().
 * Chained operations therefore lose precision at every step, and regrouping them can change the
 * last digit.
 */
#include "ratio_arithmetic.h"

#include <cmath>
#include <limits>

int32_t thousandthsOf(double v)
{
    // Truncating before the range check lets a scaled value of INT32_MAX plus a half still fit.
    const double scaled = std::trunc(v * 1000.0);
    // Converting an out-of-range double to an integer is undefined, so the
    // "no value" numerator is given explicitly.
    if (!std::isfinite(scaled) || scaled < double(std::numeric_limits<int32_t>::min()) ||
        scaled > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);
}

ratio_value thousandths(double v)
{
    return ratio_value(thousandthsOf(v), 1000);
}

ratio_value operator-(const ratio_value &a, const ratio_value &b)
{
    return thousandths(a.value() - b.value());
}

ratio_value operator+(const ratio_value &a, const ratio_value &b)
{
    return thousandths(a.value() + b.value());
}

ratio_value operator/(const ratio_value &a, const ratio_value &b)
{
    // A divisor of value 0 gives infinity or NaN, which ends up as INT32_MIN over 1000, not as
    // zero.
    return thousandths(a.value() / b.value());
}

ratio_point operator-(const ratio_point &p, const ratio_point &q)
{
    return ratio_point(p.x - q.x, p.y - q.y);
}

ratio_point operator+(const ratio_point &p, const ratio_point &q)
{
    return ratio_point(p.x + q.x, p.y + q.y);
}

ratio_point operator/(const ratio_point &p, double d)
{
    return ratio_point(thousandths(p.x.value() / d), thousandths(p.y.value() / d));
}
