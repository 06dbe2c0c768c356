// Ratio arithmetic and the direction rules' geometry, with values worked out
// by hand: every step truncates to thousandths.
#include <client/overlay/ratio_arithmetic.h>
#include <client/overlay/ratio_geometry.h>

#include <QString>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

// The numerator these rows expect when a result has no value: after a division by zero, or when
// the result scaled to thousandths does not fit int32_t. The denominator is still 1000 then.
const int32_t kNone = INT32_MIN;

ratio_value v(int32_t thousandths)
{
    return ratio_value(thousandths, 1000);
}

// A point in thousandths of the picture.
ratio_point P(int32_t x, int32_t y)
{
    return ratio_point(v(x), v(y));
}

std::string text(const ratio_value &r)
{
    // Both parts go into the text, so 1/2 and 500/1000 read as different: comparing texts checks
    // the stored form and not just the value.
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

std::string text(const ratio_point &p)
{
    return "(" + text(p.x) + ", " + text(p.y) + ")";
}

std::string text(const ratio_line &l)
{
    return text(l.p0) + "-" + text(l.p1);
}

std::string text(const QVector<ratio_line> &lines)
{
    // Lines are joined in list order, so one comparison covers their number, their order and the
    // direction of each. An empty list gives "[]".
    std::string s = "[";
    for (const ratio_line &l : lines)
        s += text(l) + " ";
    return s + "]";
}

template <typename T>
std::string rowName(const ::testing::TestParamInfo<T> &info)
{
    // GoogleTest makes this part of the test's name, so names must be unique within a suite and
    // use only letters and digits.
    return info.param.name;
}

// ---- values ----

struct value_row
{
    const char *name;
    // Held as a function so that the arithmetic runs inside the test body, not while the table of
    // rows is built.
    std::function<ratio_value()> op;
    // The numerator alone. The test expects the denominator 1000 for every row, including the one
    // that adds 1/2 to 250/1000.
    int32_t want;
};

class RatioValueArithmetic : public ::testing::TestWithParam<value_row>
{
};

TEST_P(RatioValueArithmetic, LandsOnThousandthsTruncated)
{
    const ratio_value r = GetParam().op();
    EXPECT_EQ(r.num, GetParam().want);
    EXPECT_EQ(r.den, 1000);
}

// Truncation acts on binary floating-point results. 0.1 - 0.3 comes out just above -0.2 and is cut
// to -199, and 0.009 - 0.008 falls just short of 0.001 and gives 0. A zero denominator makes the
// operand 0, so 5/0 + 250/1000 is 250, and dividing by 0/0 is a division by zero. INT32_MAX over 1
// would need a numerator a thousand times too large, hence kNone.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioValueArithmetic,
    ::testing::Values(
        value_row{"NineMinusEightIsZero", [] { return v(9) - v(8); }, 0},
        value_row{"PointThreeOhOneMinusPointThreeIsOne", [] { return v(301) - v(300); }, 1},
        value_row{"NegativeTruncatesTowardZero", [] { return v(100) - v(300); }, -199},
        value_row{"SumOverTwoDenominators", [] { return ratio_value(1, 2) + v(250); }, 750},
        value_row{"ZeroDenominatorCountsAsZero", [] { return ratio_value(5, 0) + v(250); }, 250},
        value_row{"QuotientOfTruncatedDifferences", [] { return v(-399) / v(399); }, -1000},
        value_row{"QuotientTruncated", [] { return v(1) / v(3); }, 333},
        value_row{"DivisionByZeroHasNoValue", [] { return v(500) / v(0); }, kNone},
        value_row{"ZeroOverZeroHasNoValue", [] { return v(0) / ratio_value(0, 0); }, kNone},
        value_row{"TooLargeHasNoValue", [] { return ratio_value(INT32_MAX, 1) + v(0); }, kNone},
        value_row{"TooSmallHasNoValue", [] { return ratio_value(INT32_MIN, 1) - v(1); }, kNone},
        value_row{"NoValueComputesOn", [] { return ratio_value(kNone, 1000) + v(0); }, kNone}),
    rowName<value_row>);

struct point_op_row
{
    const char *name;
    std::function<ratio_point()> op;
    ratio_point want;
};

class RatioPointArithmetic : public ::testing::TestWithParam<point_op_row>
{
};

TEST_P(RatioPointArithmetic, AppliesToEachAxis)
{
    // Comparing texts shows all four stored numbers when a row fails.
    EXPECT_EQ(text(GetParam().op()), text(GetParam().want));
}

// The axes are independent: in Difference, x is 0.3 - 0.1, just below 0.2 and so 199, while y is
// exactly 0. Division by zero leaves no value on either axis, whether the coordinate was 100 or 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioPointArithmetic,
    ::testing::Values(
        point_op_row{"Sum", [] { return P(200, 300) + P(600, 700); }, P(800, 1000)},
        point_op_row{"Difference", [] { return P(300, 100) - P(100, 100); }, P(199, 0)},
        point_op_row{"HalfOfASum", [] { return (P(200, 500) + P(800, 500)) / 2.0; }, P(500, 500)},
        point_op_row{"QuotientTruncated", [] { return P(100, 200) / 3.0; }, P(33, 66)},
        point_op_row{"QuotientByZero", [] { return P(100, 0) / 0.0; }, P(kNone, kNone)}),
    rowName<point_op_row>);

// ---- edges ----

const QVector<ratio_point> kSquare = {P(200, 200), P(800, 200), P(800, 800), P(200, 800)};
// Read as an open line it has two edges, 0.2 long and then 0.8 long, so index 1 is both its last
// edge and its longest.
const QVector<ratio_point> kPolyline = {P(100, 100), P(300, 100), P(300, 900)};

struct edge_row
{
    const char *name;
    QVector<ratio_point> region;
    int index;
    // When true, the last and the first point are joined by one more edge, whose index is the
    // number of points minus one.
    bool closed;
    ratio_line want;
};

class PolygonEdgeAt : public ::testing::TestWithParam<edge_row>
{
};

TEST_P(PolygonEdgeAt, GivesTheSegmentOrNone)
{
    const edge_row &r = GetParam();
    EXPECT_EQ(text(polygonEdgeAt(r.region, r.index, r.closed)), text(r.want));
}

// The closing edge is given from the first point to the last, not in the walking direction: index
// 3 of the square starts at (200, 200) and ends at (200, 800). Closing needs at least three
// points, so two points have an edge only when open. An index outside the edges gives an empty
// line, not a wrapped one.
INSTANTIATE_TEST_SUITE_P(
    Rows, PolygonEdgeAt,
    ::testing::Values(
        edge_row{"First", kSquare, 0, true, {P(200, 200), P(800, 200)}},
        edge_row{"Second", kSquare, 1, true, {P(800, 200), P(800, 800)}},
        edge_row{"ClosingRunsFirstToLast", kSquare, 3, true, {P(200, 200), P(200, 800)}},
        edge_row{"PastTheClosing", kSquare, 4, true, {}},
        edge_row{"Negative", kSquare, -1, true, {}},
        edge_row{"OpenHasNoClosing", kPolyline, 2, false, {}},
        edge_row{"OpenLast", kPolyline, 1, false, {P(300, 100), P(300, 900)}},
        edge_row{"TwoPointsClosedHaveNone", {P(100, 100), P(300, 100)}, 0, true, {}},
        edge_row{"TwoPointsOpen", {P(100, 100), P(300, 100)}, 0, false, {P(100, 100), P(300, 100)}},
        edge_row{"OnePoint", {P(100, 100)}, 0, false, {}}),
    rowName<edge_row>);

struct longest_row
{
    const char *name;
    QVector<ratio_point> region;
    bool closed;
    // Left empty where no edge has a length: no points, one point, or points that all coincide.
    ratio_line want;
};

class LongestEdge : public ::testing::TestWithParam<longest_row>
{
};

TEST_P(LongestEdge, KeepsTheFirstOfTheLongest)
{
    const longest_row &r = GetParam();
    EXPECT_EQ(text(longestEdge(r.region, r.closed)), text(r.want));
}

// Four points serve both the closed and the open case. Closed, the edge from (100, 100) to (900,
// 900) wins with about 1.13. Open, that edge does not exist, and (200, 200) to (900, 900) wins
// with about 0.99. On a tie the lower index stays, so a square answers with edge 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, LongestEdge,
    ::testing::Values(
        longest_row{"Vertical", kPolyline, false, {P(300, 100), P(300, 900)}},
        longest_row{
            "TieKeepsTheEarlier", {P(0, 0), P(500, 0), P(500, 500)}, false, {P(0, 0), P(500, 0)}},
        longest_row{"SquareTieIsEdgeZero", kSquare, true, {P(200, 200), P(800, 200)}},
        longest_row{"ClosingEdge",
                    {P(100, 100), P(200, 100), P(200, 200), P(900, 900)},
                    true,
                    {P(100, 100), P(900, 900)}},
        longest_row{"OpenSkipsTheClosing",
                    {P(100, 100), P(200, 100), P(200, 200), P(900, 900)},
                    false,
                    {P(200, 200), P(900, 900)}},
        longest_row{"AllPointsEqual", {P(400, 400), P(400, 400), P(400, 400)}, false, {}},
        longest_row{"OnePoint", {P(400, 400)}, false, {}}, longest_row{"Empty", {}, true, {}}),
    rowName<longest_row>);

// ---- centroid ----

struct centroid_row
{
    const char *name;
    QVector<ratio_point> region;
    // A default ratio_point means there was no centroid to compute. It is distinct from kNone over
    // 1000, which means the result did not fit.
    ratio_point want;
};

class PolygonCentroid : public ::testing::TestWithParam<centroid_row>
{
};

TEST_P(PolygonCentroid, TruncatesEachAxis)
{
    EXPECT_EQ(text(polygonCentroid(GetParam().region)), text(GetParam().want));
}

// The square's exact centre is (500, 500), but rounding error followed by truncation costs one
// thousandth, and walking the corners in reverse moves that loss from y to x. Points on one line
// enclose no area, so their mean is expected: (100 + 500 + 900) / 3 = 500. In the last row a third
// of 10000000 is still too large once scaled to thousandths.
INSTANTIATE_TEST_SUITE_P(
    Rows, PolygonCentroid,
    ::testing::Values(
        centroid_row{"Square", kSquare, P(500, 499)},
        centroid_row{
            "SquareClockwise", {P(200, 200), P(200, 800), P(800, 800), P(800, 200)}, P(499, 500)},
        centroid_row{"CollinearIsTheMean", {P(100, 500), P(500, 500), P(900, 500)}, P(500, 500)},
        centroid_row{
            "CollinearSlantedIsTheMean", {P(250, 250), P(500, 500), P(750, 750)}, P(500, 500)},
        centroid_row{"TwoPointsAreTheirMiddle", {P(200, 300), P(600, 700)}, P(400, 500)},
        centroid_row{"OnePointIsNone", {P(200, 300)}, ratio_point()},
        centroid_row{"EmptyIsNone", {}, ratio_point()},
        centroid_row{"TooLargeHasNoValue",
                     {ratio_point({0, 1}, {0, 1}), ratio_point({10000000, 1}, {0, 1}),
                      ratio_point({0, 1}, {10000000, 1})},
                     ratio_point(v(kNone), v(kNone))}),
    rowName<centroid_row>);

// ---- distance ----

struct distance_row
{
    const char *name;
    ratio_point a;
    ratio_point b;
    double want;
};

class RatioDistance : public ::testing::TestWithParam<distance_row>
{
};

TEST_P(RatioDistance, UsesTruncatedDifferences)
{
    // The differences are cut to thousandths before the length is taken, so 0.3 - 0.1 contributes
    // 0.199, not 0.2.
    EXPECT_DOUBLE_EQ(ratioDistance(GetParam().a, GetParam().b), GetParam().want);
}

// The last row measures from a default point, which counts as (0, 0), so the distance to (0, 250)
// is 0.25.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioDistance,
    ::testing::Values(distance_row{"DifferenceTruncated", P(300, 100), P(100, 100), 0.199},
                      distance_row{"ThreeFourFive", P(0, 0), P(300, 400), 0.5},
                      distance_row{"Same", P(300, 400), P(300, 400), 0.0},
                      distance_row{"NoneIsAtTheOrigin", ratio_point(), P(0, 250), 0.25}),
    rowName<distance_row>);

// ---- perpendicular ----

const double kAspect = 16.0 / 9.0;

struct perpendicular_row
{
    const char *name;
    ratio_line segment;
    // Distance from the segment's middle to each of the two points, as a fraction of the picture.
    // The points are therefore twice this far apart.
    double distance;
    ratio_line want;
};

class PerpendicularPoints : public ::testing::TestWithParam<perpendicular_row>
{
};

TEST_P(PerpendicularPoints, StandAcrossTheMiddle)
{
    const perpendicular_row &r = GetParam();
    EXPECT_EQ(text(perpendicularPoints(r.segment, r.distance, kAspect)), text(r.want));
}

// Slanted, by numbers: the segment runs equally far in x and y, and the aspect stretches x, so the
// step across it goes as (-1, 16/9). Scaled to length 0.1 and cut, that is (-49, 87), which leads
// from the middle (400, 500) to (351, 587) and (449, 413). Reversing the segment swaps the two
// points, so their order tells the sides apart. Length is judged by value: 1/2 and 500/1000
// coincide and give no points.
INSTANTIATE_TEST_SUITE_P(
    Rows, PerpendicularPoints,
    ::testing::Values(
        perpendicular_row{
            "SquareEdgeZero", {P(200, 200), P(800, 200)}, 0.08, {P(500, 120), P(500, 280)}},
        perpendicular_row{
            "SquareEdgeOne", {P(800, 200), P(800, 800)}, 0.08, {P(720, 500), P(880, 500)}},
        perpendicular_row{"Slanted", {P(200, 300), P(600, 700)}, 0.1, {P(351, 587), P(449, 413)}},
        perpendicular_row{
            "SlantedBackwards", {P(600, 700), P(200, 300)}, 0.1, {P(449, 413), P(351, 587)}},
        perpendicular_row{
            "Horizontal", {P(200, 500), P(800, 500)}, 0.1, {P(500, 400), P(500, 600)}},
        perpendicular_row{
            "VerticalTruncates", {P(300, 100), P(300, 900)}, 0.1, {P(199, 500), P(400, 500)}},
        perpendicular_row{"NoLength", {P(300, 300), P(300, 300)}, 0.1, {}},
        perpendicular_row{
            "NoLengthOverTwoDenominators", {ratio_point({1, 2}, {1, 2}), P(500, 500)}, 0.1, {}},
        perpendicular_row{"ZeroDenominator", {ratio_point(), P(500, 500)}, 0.1, {}},
        perpendicular_row{"ZeroSegment", {}, 0.1, {}}),
    rowName<perpendicular_row>);

// ---- arrow ----

struct arrow_row
{
    const char *name;
    ratio_line shaft;
    QVector<ratio_line> want;
};

class MakeArrowLines : public ::testing::TestWithParam<arrow_row>
{
};

TEST_P(MakeArrowLines, ShaftThenBothHeadStrokes)
{
    // The head strokes are 0.02 long and stand 0.5 radians to either side of the shaft.
    EXPECT_EQ(text(makeArrowLines(GetParam().shaft, 0.02, 0.5)), text(GetParam().want));
}

// For Up, 0.02 * sin 0.5 is about 0.0096 and 0.02 * cos 0.5 about 0.0176, so the strokes start at
// (509, 417) and (490, 417) after truncation. Each head stroke ends at the shaft's second point,
// the tip. A shaft without length or with a zero denominator gives no lines, not even the shaft.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeArrowLines,
    ::testing::Values(
        arrow_row{
            "Slanted",
            {P(400, 500), P(351, 587)},
            {{P(400, 500), P(351, 587)}, {P(351, 567), P(351, 587)}, {P(367, 576), P(351, 587)}}},
        arrow_row{
            "Up",
            {P(500, 500), P(500, 400)},
            {{P(500, 500), P(500, 400)}, {P(509, 417), P(500, 400)}, {P(490, 417), P(500, 400)}}},
        arrow_row{"NoLength", {P(500, 500), P(500, 500)}, {}},
        arrow_row{"ZeroDenominator", {P(500, 500), ratio_point()}, {}}),
    rowName<arrow_row>);

} // namespace
