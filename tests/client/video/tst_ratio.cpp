// Picture coordinates: conversions to and from pixels, and equality.
#include "client/overlay/ratio_line.h"
#include "client/overlay/ratio_point.h"
#include "client/overlay/ratio_rect.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// One case of the pixel-to-fraction conversion: a position and a widget size go in, and x and y
// hold the exact numerator and denominator expected back.
struct point_row
{
    const char *name;
    QPoint pos;
    QSize size;
    ratio_value x;
    ratio_value y;
};

class RatioPointFromPixels : public ::testing::TestWithParam<point_row>
{
};

TEST_P(RatioPointFromPixels, TruncatesOnThousandths)
{
    const point_row &r = GetParam();
    const ratio_point p(r.pos, r.size);
    // Numerator and denominator are checked one by one because == on ratio_value compares values:
    // 1/2 equals 500/1000, so a changed denominator would slip through it.
    EXPECT_EQ(p.x.num, r.x.num);
    EXPECT_EQ(p.x.den, r.x.den);
    EXPECT_EQ(p.y.num, r.y.num);
    EXPECT_EQ(p.y.den, r.y.den);
}

// Each axis is coordinate * 1000 / size, truncated: 99 of 100 gives 990, 1 of 3 gives 333 and 2 of
// 3 gives 666. A zero size yields 0/1000 on its own axis only, and a position outside the widget
// is kept as it is, 150 of 100 becoming 1500/1000.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioPointFromPixels,
    ::testing::Values(point_row{"NearRightEdge", {99, 10}, {100, 20}, {990, 1000}, {500, 1000}},
                      point_row{"Origin", {0, 0}, {640, 360}, {0, 1000}, {0, 1000}},
                      point_row{"ThirdTruncated", {1, 2}, {3, 3}, {333, 1000}, {666, 1000}},
                      point_row{"ZeroWidth", {5, 5}, {0, 10}, {0, 1000}, {500, 1000}},
                      point_row{"ZeroHeight", {5, 5}, {10, 0}, {500, 1000}, {0, 1000}},
                      point_row{"BeyondTheWidget", {150, 0}, {100, 100}, {1500, 1000}, {0, 1000}}),
    [](const auto &info) { return std::string(info.param.name); });

// A point, the picture size it is scaled to and the pixel expected from ratioPointToPixel.
struct pixel_row
{
    const char *name;
    ratio_point p;
    QSize size;
    QPoint want;
};

class RatioPointToPixel : public ::testing::TestWithParam<pixel_row>
{
};

TEST_P(RatioPointToPixel, RoundsToTheNearestPixel)
{
    EXPECT_EQ(ratioPointToPixel(GetParam().p, GetParam().size), GetParam().want);
}

// Halves round up: 1/2 of 101 is 50.5 and becomes 51. A zero denominator counts as 0. Products can
// pass the int range, as 2000000 * 1280 = 2560000000 does, and are then held at plus or minus
// kMaxPixelCoordinate, while 13107 * 1280 = 16776960 still comes back unclamped.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioPointToPixel,
    ::testing::Values(
        pixel_row{"Half", {{1, 2}, {1, 2}}, {101, 51}, {51, 26}},
        pixel_row{"BelowHalf", {{1, 3}, {2, 3}}, {100, 100}, {33, 67}},
        pixel_row{"BottomRight", {{1000, 1000}, {1000, 1000}}, {640, 360}, {640, 360}},
        pixel_row{"ZeroDenominator", {{5, 0}, {1, 0}}, {640, 360}, {0, 0}},
        // A recorder's rectangle corner (x + w) far beyond the picture.
        pixel_row{"FarBeyond",
                  {{2000000, 1}, {-2000000, 1}},
                  {1280, 720},
                  {kMaxPixelCoordinate, -kMaxPixelCoordinate}},
        pixel_row{"Int32Extremes",
                  {{INT32_MAX, 1}, {INT32_MIN, 1}},
                  {1280, 720},
                  {kMaxPixelCoordinate, -kMaxPixelCoordinate}},
        pixel_row{"JustInside", {{13107, 1}, {-1, 1}}, {1280, 720}, {16776960, -719}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RatioRect, FromPixelsKeepsTheWidgetSizeAsDenominators)
{
    // Unlike ratio_point, which turns pixels into thousandths, the rectangle keeps them unreduced:
    // x and w over the widget width, y and h over its height. So 30 pixels of 200 stay 30/200,
    // which toRectF gives as 0.15.
    const ratio_rect r(QRect(10, 20, 30, 40), QSize(200, 100));
    EXPECT_EQ(r.x.num, 10);
    EXPECT_EQ(r.x.den, 200);
    EXPECT_EQ(r.y.num, 20);
    EXPECT_EQ(r.y.den, 100);
    EXPECT_EQ(r.w.num, 30);
    EXPECT_EQ(r.h.den, 100);
    EXPECT_EQ(r.toRectF(), QRectF(0.05, 0.2, 0.15, 0.4));
}

TEST(RatioRect, ToRectClampsFarBeyondTheTile)
{
    // All four fields pass the limit, so each must be clamped by itself; y is -1000000 written in
    // thousandths.
    const ratio_rect r({1000000, 1}, {-1000000000, 1000}, {2000000, 1}, {INT32_MAX, 1});
    const QRect px = r.toRect(QSize(1280, 720));
    EXPECT_EQ(px.x(), kMaxPixelCoordinate);
    EXPECT_EQ(px.y(), -kMaxPixelCoordinate);
    EXPECT_EQ(px.width(), kMaxPixelCoordinate);
    EXPECT_EQ(px.height(), kMaxPixelCoordinate);
}

TEST(RatioValue, ThousandthsOfAnyNumberFit)
{
    // Converting a double outside the int range is undefined in C++, so large values must end at
    // the int32 limits and NaN at 0.
    EXPECT_EQ(ratioThousandths(1e20).num, INT32_MAX);
    EXPECT_EQ(ratioThousandths(-1e20).num, INT32_MIN);
    EXPECT_EQ(ratioThousandths(std::numeric_limits<double>::quiet_NaN()).num, 0);
    EXPECT_EQ(ratioThousandths(0.5).num, 500);
}

TEST(RatioRect, ToRectTruncatesEachProduct)
{
    // toRect cuts the fraction off where ratioPointToPixel rounds: 2/3 of 100 is 66 here but 67
    // there, and 1/6 of 100 is 16.
    const ratio_rect r({1, 3}, {2, 3}, {1, 3}, {1, 6});
    EXPECT_EQ(r.toRect(QSize(100, 100)), QRect(33, 66, 33, 16));
    EXPECT_EQ(ratio_rect::whole().toRect(QSize(1000, 1000)), QRect(0, 0, 1000, 1000));
}

TEST(RatioRect, EdgesComeTopBottomLeftRightOnThousandths)
{
    // The right edge is 1/3 + 1/3, giving 666 thousandths, and the bottom edge 1/4 + 1/2, giving
    // 750. The order of the lines is part of the contract, as they are checked by index.
    const ratio_rect r({1, 3}, {1, 4}, {1, 3}, {1, 2});
    const QVector<ratio_line> lines = ratioRectToLines(r);
    ASSERT_EQ(lines.size(), 4);
    auto at = [](int x, int y) { return ratio_point({x, 1000}, {y, 1000}); };
    EXPECT_TRUE(lines[0].p0.sameFractions(at(333, 250)) && lines[0].p1.sameFractions(at(666, 250)));
    EXPECT_TRUE(lines[1].p0.sameFractions(at(333, 750)) && lines[1].p1.sameFractions(at(666, 750)));
    EXPECT_TRUE(lines[2].p0.sameFractions(at(333, 250)) && lines[2].p1.sameFractions(at(333, 750)));
    EXPECT_TRUE(lines[3].p0.sameFractions(at(666, 250)) && lines[3].p1.sameFractions(at(666, 750)));
}

struct equal_row
{
    const char *name;
    ratio_value a;
    ratio_value b;
    bool equal;
};

class RatioValueEquality : public ::testing::TestWithParam<equal_row>
{
};

TEST_P(RatioValueEquality, ComparesValuesNotFractions)
{
    // The same pair is compared alone, as either coordinate of a point and as every field of a
    // rectangle, so an operator== that forgets a member fails here.
    const equal_row &r = GetParam();
    EXPECT_EQ(r.a == r.b, r.equal);
    EXPECT_EQ(ratio_point(r.a, {0, 1}) == ratio_point(r.b, {0, 1}), r.equal);
    EXPECT_EQ(ratio_point({0, 1}, r.a) == ratio_point({0, 1}, r.b), r.equal);
    const ratio_rect base = ratio_rect::whole();
    for (int field = 0; field < 4; ++field) {
        // Both start as the whole picture, so only the field under test can make them differ.
        ratio_rect ra = base, rb = base;
        ratio_value *fa[] = {&ra.x, &ra.y, &ra.w, &ra.h};
        ratio_value *fb[] = {&rb.x, &rb.y, &rb.w, &rb.h};
        *fa[field] = r.a;
        *fb[field] = r.b;
        EXPECT_EQ(ra == rb, r.equal) << "field " << field;
    }
}

// Equality is exact, not on thousandths: 1/3 and 333/1000 differ, although converting a third to
// thousandths yields 333. A zero denominator equals 0, and two minus signs cancel out.
INSTANTIATE_TEST_SUITE_P(
    Rows, RatioValueEquality,
    ::testing::Values(equal_row{"HalfAndThousandths", {1, 2}, {500, 1000}, true},
                      equal_row{"ZeroDenominatorIsZero", {7, 0}, {0, 1000}, true},
                      equal_row{"ThirdIsNotTruncatedThird", {1, 3}, {333, 1000}, false},
                      equal_row{"NegativeDenominator", {-1, -2}, {1, 2}, true},
                      equal_row{"Different", {1, 1000}, {2, 1000}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Queued calls carry the type by its registered name.
class RatioRectReceiver : public QObject
{
    Q_OBJECT
public:
    ratio_rect got;
public slots:
    void take(const ratio_rect &r) { got = r; }
};

TEST(RatioRect, TravelsThroughAQueuedCallByName)
{
    // QMetaType::type returns 0 for a name that is not registered, and a queued call needs the
    // registered type to copy its argument.
    EXPECT_NE(QMetaType::type("ratio_rect"), 0);
    RatioRectReceiver receiver;
    const ratio_rect sent({1, 2}, {3, 4}, {5, 6}, {7, 8});
    ASSERT_TRUE(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection,
                                          Q_ARG(ratio_rect, sent)));
    // The slot runs only when the event loop delivers the call; before this, got still has its
    // initial value.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.got.w.num, 5);
    EXPECT_EQ(receiver.got.h.den, 8);
}

} // namespace

#include "tst_ratio.moc"
