#pragma once

#include <client/overlay/ratio_point.h>

#include <QVector>

// The two sides of one line of a line-crossing rule. Version 1: p0 is side
// "A", p1 side "B". Version 2: p0 is the line's middle, p1 the arrow tip on
// the crossing side and p2 the point on the other side.
struct VirtualLineDirection
{
    ratio_point p0;
    ratio_point p1;
    ratio_point p2;
    int labelAId = 0;
    int labelBId = 0;
    QVector<int> arrowIds;
};
