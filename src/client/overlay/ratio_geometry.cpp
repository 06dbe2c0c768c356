/*
 * Derives segments, centres, perpendiculars and arrow strokes from fractional points. Intermediate
 * values are cut to thousandths whenever they pass through a ratio_value, so reordering the
 * operations can move a result by a thousandth. regionSegments() fixes the edge order that
 * polygonEdgeAt() indexes and in which longestEdge() searches.
 */
#include "ratio_geometry.h"

#include "ratio_arithmetic.h"

#include <cmath>

namespace {

// pi with the digits the rule's arrow heads have always been worked out
// with: the heads are truncated to thousandths, where more digits can show.
const double kPi = 3.1415926;

// Below this the points lie on one line: on the 1/1000 grid twice a real
// polygon's area is at least 1e-6, and collinear points seldom cancel
// exactly in doubles.
const double kNoArea = 1e-9;

// Needs at least one point, since the sums are divided by the count; polygonCentroid() has already
// turned away regions of fewer than two.
ratio_point meanOf(const QVector<ratio_point> &region)
{
    double sx = 0.0;
    double sy = 0.0;
    for (const ratio_point &p : region) {
        sx += p.x.value();
        sy += p.y.value();
    }
    const double n = double(region.size());
    return ratio_point(thousandths(sx / n), thousandths(sy / n));
}

} // namespace

QVector<ratio_line> regionSegments(const QVector<ratio_point> &region, bool closed)
{
    QVector<ratio_line> lines;
    // A closed region of two points has no segments at all, while an open one has its single edge.
    if (region.size() < 2 || (closed && region.size() == 2))
        return lines;
    for (int i = 0; i + 1 < region.size(); ++i)
        lines.append(ratio_line(region[i], region[i + 1]));
    // This edge runs against the order of the walk round the polygon, which matters to a caller
    // that reads a direction from p0 to p1.
    if (closed)
        lines.append(ratio_line(region.first(), region.last()));
    return lines;
}

ratio_line polygonEdgeAt(const QVector<ratio_point> &region, int index, bool closed)
{
    const QVector<ratio_line> lines = regionSegments(region, closed);
    if (index < 0 || index >= lines.size())
        return ratio_line();
    return lines[index];
}

ratio_point polygonCentroid(const QVector<ratio_point> &region)
{
    const int n = region.size();
    if (n < 2)
        return ratio_point();
    // Shoelace sums: the area and the moments change sign together with the winding, so the
    // division cancels it. For the square (0, 0), (1, 0), (1, 1), (0, 1), twiceArea is 2 and sx is
    // 3, so d is 6 and x is 3 / 6 = 0.5.
    double twiceArea = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x0 = region[i].x.value();
        const double y0 = region[i].y.value();
        // The modulo pairs the last point with the first, so the outline is treated as closed here
        // even if the rule's region is open.
        const double x1 = region[(i + 1) % n].x.value();
        const double y1 = region[(i + 1) % n].y.value();
        const double c = x0 * y1 - x1 * y0;
        twiceArea += c;
        sx += (x0 + x1) * c;
        sy += (y0 + y1) * c;
    }
    if (std::fabs(twiceArea) < kNoArea)
        return meanOf(region);
    const double d = twiceArea * 0.5 * 6.0;
    return ratio_point(thousandths(sx / d), thousandths(sy / d));
}

double ratioDistance(const ratio_point &a, const ratio_point &b)
{
    const double dx = (a.x - b.x).value();
    const double dy = (a.y - b.y).value();
    return std::sqrt(dx * dx + dy * dy);
}

ratio_line perpendicularPoints(const ratio_line &segment, double distance, double aspect)
{
    const ratio_point &p1 = segment.p0;
    const ratio_point &p2 = segment.p1;
    if (hasZeroDenominator(p1) || hasZeroDenominator(p2) || p1 == p2)
        return ratio_line();

    // The sum is truncated before it is halved and the half is truncated again, so the middle can
    // lie slightly nearer zero than the exact one.
    const ratio_point sum = p1 + p2;
    const ratio_point mid(thousandths(sum.x.value() * 0.5), thousandths(sum.y.value() * 0.5));
    const double q = thousandths(distance).value();

    // A level segment would make the slope's divisor zero, so its two points are set straight
    // above and below the middle, the smaller y first.
    if (p1.y.value() == p2.y.value()) {
        return ratio_line(ratio_point(mid.x, thousandths(mid.y.value() - q)),
                          ratio_point(mid.x, thousandths(mid.y.value() + q)));
    }
    if (p1.x.value() == p2.x.value()) {
        return ratio_line(ratio_point(thousandths(mid.x.value() - q), mid.y),
                          ratio_point(thousandths(mid.x.value() + q), mid.y));
    }

    // Reversing a slanted segment keeps its slope but flips s, which swaps the two returned
    // points. The order of the result thus tells the segment's sides apart.
    const double s = p1.x.value() > p2.x.value() ? 1.0 : -1.0;
    const ratio_value slope = (p1.x - p2.x) / (p2.y - p1.y);
    const double t = slope.value() * aspect;
    // Chosen so that the offset (len, len * t) is `distance` long in fractions. From (0.25, 0.25)
    // to (0.75, 0.75) with distance 0.1 and aspect 1, t is -1, len is about 0.0707 and the
    // truncated offset is (-0.070, 0.070).
    const double len = std::sqrt(distance * distance / (t * t + 1.0));
    const ratio_point offset(thousandths(len * s), thousandths(len * t * s));
    return ratio_line(mid + offset, mid - offset);
}

ratio_line longestEdge(const QVector<ratio_point> &region, bool closed)
{
    ratio_line best;
    double bestLength = 0.0;
    for (const ratio_line &line : regionSegments(region, closed)) {
        const double length = ratioDistance(line.p0, line.p1);
        // An edge that spans less than a thousandth on both axes measures 0 and can never be
        // chosen.
        if (length > bestLength) {
            best = line;
            bestLength = length;
        }
    }
    return best;
}

QVector<ratio_line> makeArrowLines(const ratio_line &shaft, double headLength, double headAngle)
{
    const ratio_point &p1 = shaft.p0;
    const ratio_point &p2 = shaft.p1;
    if (hasZeroDenominator(p1) || hasZeroDenominator(p2) || p1 == p2)
        return {};
    // Adding pi turns the shaft's direction round, so the head strokes lean back from the tip. For
    // a shaft running right, theta is about pi and both free ends lie to the left of p2 when
    // headAngle is small.
    const double theta = std::atan2(p2.y.value() - p1.y.value(), p2.x.value() - p1.x.value()) + kPi;
    const auto headEnd = [&](double angle) {
        return ratio_point(thousandths(p2.x.value() + headLength * std::cos(angle)),
                           thousandths(p2.y.value() + headLength * std::sin(angle)));
    };
    return {shaft, ratio_line(headEnd(theta - headAngle), p2),
            ratio_line(headEnd(theta + headAngle), p2)};
}

bool hasZeroDenominator(const ratio_point &p)
{
    return p.x.den == 0 || p.y.den == 0;
}
