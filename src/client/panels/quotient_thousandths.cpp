#include "quotient_thousandths.h"

#include <algorithm>

ratio_value quotientThousandths(int a, int b)
{
    if (b == 0)
        return ratio_value(0, 1000);
    // Multiplying first keeps exact quotients exact: 7000 * 1000 / 10000 is 700.
    const double v = std::min(std::max(double(a) * 1000.0 / double(b), 0.0), 1000.0);
    return ratio_value(int32_t(v), 1000);
}
