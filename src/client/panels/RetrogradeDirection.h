#pragma once

#include <client/overlay/ratio_point.h>

// The direction of one area of a wrong-way rule: an arrow from start to end,
// shown as the labels "A" and "B" once it is set.
struct RetrogradeDirection
{
    ratio_point start;
    ratio_point end;
    int labelAId = 0;
    int labelBId = 0;
    int arrowId = 0;
    // The edge the direction crosses (Version 2), 0-based.
    int detectEdge = 0;
};
