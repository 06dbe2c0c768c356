#pragma once

#include "ratio_line.h"
#include "ratio_point.h"

#include <QVector>

// Geometry of the direction rules on picture coordinates. Results are on
// denominator 1000 and truncated at every step (ratio_arithmetic.h); the zero
// point (all four integers 0) and the zero segment stand for "none".

// True when either coordinate has no denominator (a point never set).
bool hasZeroDenominator(const ratio_point &p);

// The segments of a region: point i to point i + 1, and for a closed region
// of more than 2 points the closing segment from the first point to the last.
QVector<ratio_line> regionSegments(const QVector<ratio_point> &region, bool closed);

// Segment `index` of regionSegments, or the zero segment.
ratio_line polygonEdgeAt(const QVector<ratio_point> &region, int index, bool closed);

// The centroid of the polygon. A polygon without area (two points, collinear
// points) has none, so the mean of its points stands in for it; fewer than 2
// points give the zero point.
ratio_point polygonCentroid(const QVector<ratio_point> &region);

// Distance of the two points, each difference truncated to thousandths.
double ratioDistance(const ratio_point &a, const ratio_point &b);

// The two points at `distance` on either side of the segment's middle, on
// the perpendicular through it. The picture is `aspect` times as wide as it
// is high, so that the perpendicular looks perpendicular on screen.
ratio_line perpendicularPoints(const ratio_line &segment, double distance, double aspect);

// The first of the longest segments, or the zero segment when none is longer
// than 0.
ratio_line longestEdge(const QVector<ratio_point> &region, bool closed);

// The shaft and the two head strokes of an arrow that points at shaft.p1;
// the head strokes run from their free ends to the tip. Empty for a shaft of
// no length or with a zero denominator.
QVector<ratio_line> makeArrowLines(const ratio_line &shaft, double headLength, double headAngle);
