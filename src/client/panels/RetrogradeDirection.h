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
    // How many of start and end lead an area without a polygon when it is
    // read back (Version 1): an entry loaded with fewer comes back with as
    // many, any other area with both.
    int places = 2;
};
