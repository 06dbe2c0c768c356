/*
 * Takes the square root of the area share as the side: 1 of 4 gives side 500, start 250.
 */
#include "centred_ratio_rect.h"

#include <cmath>

ratio_rect centredRatioRect(int part, int whole)
{
    const double d = whole > 0 && part > 0 ? std::sqrt(double(part)) / std::sqrt(double(whole)) : 0;
    const int32_t side = int32_t(d * 1000);
    const int32_t start = int32_t((1 - d) * 0.5 * 1000);
    return ratio_rect({start, 1000}, {start, 1000}, {side, 1000}, {side, 1000});
}
