#pragma once

#include <client/overlay/ratio_value.h>

// a/b on denominator 1000: divided in double, clamped into 0..1 and
// truncated; 0 when b is 0.
ratio_value quotientThousandths(int a, int b);
