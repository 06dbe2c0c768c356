/*
 * Turns a double into thousandths, cut towards zero: 0.2567 becomes 256/1000.
 */
#include "ratio_value.h"

ratio_value ratioThousandths(double v)
{
    return ratio_value(int32_t(v * 1000.0), 1000);
}
