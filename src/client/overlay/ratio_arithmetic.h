#pragma once

#include "ratio_point.h"
#include "ratio_value.h"

#include <cstdint>

// Arithmetic on picture coordinates. Every result lands on denominator 1000
// with its numerator truncated toward zero, so that the direction rules come
// out the same on every machine (9/1000 - 8/1000 is 0, not 1).

// The numerator of v on denominator 1000, truncated toward zero; a value that
// is not finite or does not fit an int32 gives INT32_MIN.
int32_t thousandthsOf(double v);
// thousandthsOf(v) over 1000.
ratio_value thousandths(double v);

ratio_value operator-(const ratio_value &a, const ratio_value &b);
ratio_value operator+(const ratio_value &a, const ratio_value &b);
ratio_value operator/(const ratio_value &a, const ratio_value &b);

ratio_point operator-(const ratio_point &p, const ratio_point &q);
ratio_point operator+(const ratio_point &p, const ratio_point &q);
ratio_point operator/(const ratio_point &p, double d);
