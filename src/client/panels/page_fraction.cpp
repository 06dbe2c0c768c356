#include "page_fraction.h"

#include <algorithm>

ratio_value pageFraction(const QJsonValue &value)
{
    double v = value.toDouble(0.0);
    // NaN cannot come from JSON, but keep the comparison total anyway.
    if (!(v >= 0.0))
        v = 0.0;
    v = std::min(v, 1.0);
    return ratio_value(int32_t(v * 1000.0), 1000);
}
