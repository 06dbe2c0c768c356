// Digital zoom arithmetic: wheel steps in and out, and dragging.
#include "client/video/zoom_rect.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using quad = std::array<int, 4>; // x, y, w, h in thousandths

// Puts all four values over 1000, where {0, 0, 1000, 1000} is the whole picture.
ratio_rect thousandths(const quad &q)
{
    return ratio_rect({q[0], 1000}, {q[1], 1000}, {q[2], 1000}, {q[3], 1000});
}

// Drops the denominators so that rows can be compared as plain numbers. That means something just
// while the results stay in thousandths, hence the checks on one position and one size.
quad numerators(const ratio_rect &r)
{
    EXPECT_EQ(r.x.den, 1000);
    EXPECT_EQ(r.w.den, 1000);
    return {r.x.num, r.y.num, r.w.num, r.h.num};
}

// A starting part, a cursor position and the part expected after the given number of equal steps.
struct zoom_row
{
    const char *name;
    bool in;
    quad from;
    std::array<int, 2> cursor; // thousandths
    int steps;
    quad want;
};

class ZoomSteps : public ::testing::TestWithParam<zoom_row>
{
};

// The cursor stays put while each step starts from the result of the one before, so rounding adds
// up as it does with a real wheel.
TEST_P(ZoomSteps, GiveTheShownPart)
{
    const zoom_row &r = GetParam();
    ratio_rect z = thousandths(r.from);
    const ratio_point p({r.cursor[0], 1000}, {r.cursor[1], 1000});
    for (int i = 0; i < r.steps; ++i)
        z = r.in ? zoomInRatioRect(z, p) : zoomOutRatioRect(z, p);
    EXPECT_EQ(numerators(z), r.want);
}

// A step in keeps 7/8 and a step out gives 8/7, fractions dropped: 1000 to 875, 100 to 114, 500 to
// 571. A side of 8 is not made smaller, as 80 steps at the origin and the height in the far edge
// row show. Growing past an edge shifts the part back inside.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomSteps,
    ::testing::Values(
        zoom_row{"OutOfTheWholePictureStaysWhole",
                 false,
                 {0, 0, 1000, 1000},
                 {300, 700},
                 1,
                 {0, 0, 1000, 1000}},
        zoom_row{"InAtTheCentre", true, {0, 0, 1000, 1000}, {500, 500}, 1, {62, 62, 875, 875}},
        zoom_row{"InStopsAtEightThousandths", true, {0, 0, 1000, 1000}, {0, 0}, 80, {0, 0, 8, 8}},
        zoom_row{
            "FarEdgeLimitsTheWidth", true, {0, 0, 1000, 1000}, {1000, 1000}, 80, {993, 993, 6, 6}},
        zoom_row{"InNearTheFarEdge", true, {995, 0, 5, 8}, {1000, 0}, 1, {995, 0, 4, 8}},
        zoom_row{"OutClampsAtTheFarEdge",
                 false,
                 {900, 900, 100, 100},
                 {1000, 1000},
                 1,
                 {885, 885, 114, 114}},
        zoom_row{
            "OutClampsAtTheOrigin", false, {10, 10, 500, 500}, {1000, 1000}, 1, {0, 0, 571, 571}}),
    [](const auto &info) { return std::string(info.param.name); });

// 875 * 8 / 7 is exactly 1000, so the 62 rounded down on the way in leaves no offset behind.
TEST(ZoomSteps, OutUndoesInAtTheCentre)
{
    const ratio_point centre({500, 1000}, {500, 1000});
    const ratio_rect in = zoomInRatioRect(ratio_rect::whole(), centre);
    EXPECT_EQ(numerators(zoomOutRatioRect(in, centre)), (quad{0, 0, 1000, 1000}));
}

struct move_row
{
    const char *name;
    quad from;
    std::array<int, 2> press;
    std::array<int, 2> cursor;
    quad want;
};

class ZoomDrag : public ::testing::TestWithParam<move_row>
{
};

// The part moves against the pointer, by press minus cursor, and keeps its size.
TEST_P(ZoomDrag, MovesThePartInsideThePicture)
{
    const move_row &r = GetParam();
    const ratio_rect z =
        moveRatioRect(thousandths(r.from), ratio_point({r.press[0], 1000}, {r.press[1], 1000}),
                      ratio_point({r.cursor[0], 1000}, {r.cursor[1], 1000}));
    EXPECT_EQ(numerators(z), r.want);
}

// In the first row x is 200 + 500 - 400 = 300 and y is 200 + 500 - 450 = 250. The clamped rows
// would reach -700 and 1300; they stop at 0 and at 1000 - 500 = 500. The last row does not move
// and must keep its width of 9.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZoomDrag,
    ::testing::Values(
        move_row{"FollowsThePointer",
                 {200, 200, 500, 500},
                 {500, 500},
                 {400, 450},
                 {300, 250, 500, 500}},
        move_row{
            "ClampsAtTheOrigin", {100, 100, 500, 500}, {100, 100}, {900, 900}, {0, 0, 500, 500}},
        move_row{
            "ClampsAtTheFarEdge", {400, 400, 500, 500}, {900, 900}, {0, 0}, {500, 500, 500, 500}},
        move_row{"KeepsAnOddWidth", {100, 0, 9, 9}, {0, 0}, {0, 0}, {100, 0, 9, 9}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
