// The paint layer's rules: where units land in pixels, validation, revival
// and the life of paint ids.
#include "client/overlay/BorderDrawer.h"
#include "client/overlay/OsdDrawer.h"
#include "client/overlay/PaintController.h"
#include "client/overlay/PaintUnit.h"
#include "client/overlay/WndMsg.h"
#include "client/overlay/paint_style.h"
#include "client/video/canvas_coverage.h"

#include "tile_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
// Serves as the controller's default colour, which it reports for a hidden unit. The green part
// only makes it recognisable; the alpha of 0 keeps it from showing.
const QColor kTransparent(0, 100, 0, 0);

// Takes thousandths of the canvas: on the 200 x 100 widget, pt(250, 500) is the pixel (50, 50).
// Values below 0 or above 1000 lie outside the picture and are allowed.
ratio_point pt(int x, int y)
{
    return ratio_point({x, 1000}, {y, 1000});
}

// A controller on a plain widget, painted into a picture of the widget's size.
class PaintRules : public ::testing::Test
{
protected:
    void SetUp() override { client.resize(200, 100); }

    // Runs one paint pass into a fresh transparent picture, so a pixel with any alpha was drawn by
    // this very pass. The pass also changes the controller: it drops the units removed since the
    // last one.
    QImage pass()
    {
        QImage img(client.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        pc.paintAll(&p);
        return img;
    }
    static bool painted(const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)) != 0; }

    // Declared before the controller, which is built with its address and must be destroyed first.
    QWidget client;
    PaintController pc{&client, kTransparent};
};

struct border_row
{
    const char *name;
    int width;
    bool wholeCanvas;
};

class BorderFill : public PaintRules, public ::testing::WithParamInterface<border_row>
{
};

TEST_P(BorderFill, FillsStripsOrTheWholeCanvas)
{
    const int id = pc.addBorder(kRed, GetParam().width);
    ASSERT_NE(id, 0);
    const QImage img = pass();
    const int bw = GetParam().width;
    EXPECT_TRUE(painted(img, 0, 0));
    EXPECT_TRUE(painted(img, 199, 99));
    // Checks the innermost column of the left strip: x = 1 for a width of 2. For 300 the limit of
    // 200 keeps the point inside the picture, at x = 199.
    EXPECT_TRUE(painted(img, std::min(bw, 200) - 1, 50));
    EXPECT_EQ(painted(img, 100, 50), GetParam().wholeCanvas);
    // A border that leaves a hole is made of four strips. Once the strips would meet, a single
    // rectangle replaces them, so no area is covered twice.
    EXPECT_EQ(pc.unit(id)->rects().size(), GetParam().wholeCanvas ? 1 : 4);
}

// The height of 100 decides, being the smaller side: two strips of 49 leave rows 49 and 50 free,
// and the tested centre is in row 50, while two of 50 leave nothing.
INSTANTIATE_TEST_SUITE_P(Rows, BorderFill,
                         ::testing::Values(border_row{"Thin", 2, false},
                                           border_row{"JustBelowHalfTheHeight", 49, false},
                                           border_row{"HalfTheHeight", 50, true},
                                           border_row{"WiderThanTheCanvas", 300, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, NonPositiveBorderWidthDrawsNothing)
{
    // 0 is the value for "no unit", so a refused call can be told from a real id, and nothing is
    // stored for it.
    EXPECT_EQ(pc.addBorder(kRed, 0), 0);
    EXPECT_EQ(pc.addBorder(kRed, -3), 0);
    EXPECT_EQ(pc.unitCount(), 0);
}

struct line_row
{
    const char *name;
    ratio_point p0;
    ratio_point p1;
    QLine want;
};

class LineMargins : public PaintRules, public ::testing::WithParamInterface<line_row>
{
};

TEST_P(LineMargins, KeepTwoPixelsInsideTheCanvas)
{
    const int id = pc.addLine({GetParam().p0, GetParam().p1}, kRed, 1, Qt::SolidLine);
    ASSERT_NE(id, 0);
    EXPECT_EQ(pc.unit(id)->line(), GetParam().want);
    const QImage img = pass();
    EXPECT_TRUE(painted(img, GetParam().want.x1(), GetParam().want.y1()));
}

// Ends are pulled to two pixels from the edge: x = 0 becomes 2, x = 200 becomes 198 and y = 100
// becomes 98. Points outside are treated alike: 2000 thousandths of the width is 400, which also
// ends up at 198. An end that is already inside, such as (50, 50), is not moved.
INSTANTIATE_TEST_SUITE_P(
    Rows, LineMargins,
    ::testing::Values(line_row{"LeftEdge", pt(0, 0), pt(0, 1000), QLine(2, 2, 2, 98)},
                      line_row{"RightEdge", pt(1000, 0), pt(1000, 1000), QLine(198, 2, 198, 98)},
                      line_row{"Inside", pt(250, 500), pt(750, 500), QLine(50, 50, 150, 50)},
                      line_row{"OutsideThePicture", pt(-500, 2000), pt(2000, 2000),
                               QLine(2, 98, 198, 98)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, LineAlongTheEdgeLeavesTheOuterPixelsFree)
{
    pc.addLine({pt(0, 0), pt(0, 1000)}, kRed, 1, Qt::SolidLine);
    const QImage img = pass();
    EXPECT_FALSE(painted(img, 0, 50));
    EXPECT_FALSE(painted(img, 1, 50));
    EXPECT_TRUE(painted(img, 2, 50));
}

struct bad_line_row
{
    const char *name;
    ratio_line line;
};

class InvalidLines : public PaintRules, public ::testing::WithParamInterface<bad_line_row>
{
};

TEST_P(InvalidLines, GiveNoIdAndAddNothing)
{
    // The invalid segment is refused alone first, so that the empty result for the pair below can
    // be put down to it.
    EXPECT_EQ(pc.addLine(GetParam().line, kRed, 2, Qt::SolidLine), 0);
    // All or nothing: a valid segment before the invalid one is not drawn.
    const QVector<ratio_line> lines{{pt(0, 0), pt(500, 500)}, GetParam().line};
    EXPECT_TRUE(pc.addLines(lines, kRed, 2, Qt::SolidLine).isEmpty());
    EXPECT_EQ(pc.unitCount(), 0);
}

// End points are compared by value, not by their numbers: 1/2 and 500/1000 are the same place, so
// a line between them has no length and is refused like one with identical ends.
INSTANTIATE_TEST_SUITE_P(
    Rows, InvalidLines,
    ::testing::Values(bad_line_row{"EqualEndPoints", {pt(10, 10), pt(10, 10)}},
                      bad_line_row{"EqualValuesOtherFractions",
                                   {ratio_point({1, 2}, {1, 2}), pt(500, 500)}},
                      bad_line_row{"ZeroDenominator", {ratio_point({1, 0}, {1, 2}), pt(500, 500)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, AddLinesGivesOneIdPerSegmentInOrder)
{
    const QVector<ratio_line> lines{{pt(0, 0), pt(500, 500)}, {pt(500, 500), pt(1000, 0)}};
    const QVector<int> ids = pc.addLines(lines, kRed, 2, Qt::SolidLine);
    ASSERT_EQ(ids.size(), 2);
    // 500 thousandths of 200 x 100 is (100, 50). The second segment starts where the first ends,
    // which also shows that the ids come back in the order of the segments.
    EXPECT_EQ(pc.unit(ids[0])->line().p2(), QPoint(100, 50));
    EXPECT_EQ(pc.unit(ids[1])->line().p1(), QPoint(100, 50));
}

struct rect_row
{
    const char *name;
    ratio_rect rect;
    int ids;
    int debugMessages;
};

class AddRect : public PaintRules, public ::testing::WithParamInterface<rect_row>
{
};

TEST_P(AddRect, DrawsFourEdgesOrLogsTheInvalidRect)
{
    // Must exist before the call, since it collects only the messages written during its lifetime.
    tile_test::message_log capture;
    const QVector<int> ids = pc.addRect(GetParam().rect, kGreen, 2, Qt::DashLine);
    EXPECT_EQ(ids.size(), GetParam().ids);
    const QStringList debug = capture.of(QtDebugMsg);
    EXPECT_EQ(debug.size(), GetParam().debugMessages);
    if (GetParam().debugMessages == 1) {
        const ratio_rect &r = GetParam().rect;
        // The numbers are logged as they were given, neither reduced nor turned into pixels, so
        // the line can be matched with its source.
        EXPECT_EQ(debug[0],
                  QString::asprintf("Invalid rect [%d/%d] [%d/%d] [%d/%d] [%d/%d].", r.x.num,
                                    r.x.den, r.y.num, r.y.den, r.w.num, r.w.den, r.h.num, r.h.den));
    }
}

// A valid rectangle gives one id for each of its four edges. The height 0/7 is a proper fraction
// of value zero and is refused for its size, whereas 100/0 is refused for its denominator.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddRect,
    ::testing::Values(
        rect_row{"Whole", ratio_rect::whole(), 4, 0},
        rect_row{"ZeroWidth", ratio_rect({100, 1000}, {100, 1000}, {0, 1000}, {500, 1000}), 0, 1},
        rect_row{"ZeroHeight", ratio_rect({100, 1000}, {100, 1000}, {500, 1000}, {0, 7}), 0, 1},
        rect_row{"ZeroDenominator", ratio_rect({100, 0}, {100, 1000}, {500, 1000}, {5, 10}), 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

struct text_row
{
    const char *name;
    ratio_point topLeft;
    bool right;  // else left
    bool bottom; // else top
};

class TextClamps : public PaintRules, public ::testing::WithParamInterface<text_row>
{
};

TEST_P(TextClamps, KeepSideMarginsButNoneAtTopAndBottom)
{
    // The size callback ignores the canvas and returns a fixed 20, so only the clamping can move
    // the text.
    const int id = pc.addMsg("D12", GetParam().topLeft, kRed, [](const QSize &) { return 20; });
    ASSERT_NE(id, 0);
    const QRect r = pc.unit(id)->rect();
    // An empty rectangle could meet the edge checks below without any text being placed, so the
    // width is checked first.
    ASSERT_GT(r.width(), 0);
    if (GetParam().right)
        EXPECT_EQ(r.right() + 1, 200 - wndBorderWidth());
    else
        EXPECT_EQ(r.left(), wndBorderWidth());
    if (GetParam().bottom)
        EXPECT_EQ(r.bottom() + 1, 100);
    else
        EXPECT_EQ(r.top(), 0);
}

// Points outside the canvas end at the nearest edge: (3000, 3000) goes to the lower right corner
// and (-300, -500) to the upper left. The whole text is kept inside, not just its top left corner.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextClamps,
    ::testing::Values(text_row{"TopLeft", pt(0, 0), false, false},
                      text_row{"BottomLeft", ratio_point({0, 1}, {1, 1}), false, true},
                      text_row{"RightEdge", pt(1000, 0), true, false},
                      text_row{"BeyondBottomRight", pt(3000, 3000), true, true},
                      text_row{"AboveTheTop", pt(-300, -500), false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, EmptyTextOrZeroDenominatorGivesNoText)
{
    auto size = [](const QSize &) { return 20; };
    EXPECT_EQ(pc.addMsg(QString(), pt(0, 0), kRed, size), 0);
    EXPECT_EQ(pc.addMsg("x", ratio_point({1, 0}, {0, 1}), kRed, size), 0);
}

TEST_F(PaintRules, RemovedUnitIsErasedAndFreedByThePass)
{
    const int id = pc.addLine({pt(0, 500), pt(1000, 500)}, kRed, 2, Qt::SolidLine);
    EXPECT_TRUE(painted(pass(), 100, 50));
    // Only marks the unit. The next pass leaves it out and frees it, which is why the id is looked
    // up after that pass.
    pc.removeUnit(id);
    EXPECT_FALSE(painted(pass(), 100, 50));
    EXPECT_EQ(pc.unit(id), nullptr);
    EXPECT_EQ(pc.unitCount(), 0);
}

// The hidden rows make sure that a unit hidden before its removal does not come back hidden.
struct revive_row
{
    const char *name;
    int kind; // 0 line, 1 text, 2 border
    bool hiddenBefore;
};

class Revival : public PaintRules, public ::testing::WithParamInterface<revive_row>
{
protected:
    int add(const QColor &c)
    {
        switch (GetParam().kind) {
        case 0:
            return pc.addLine({pt(0, 500), pt(1000, 500)}, c, 2, Qt::SolidLine);
        case 1:
            return pc.addMsg("D1", pt(250, 250), c, [](const QSize &) { return 20; });
        default:
            return pc.addBorder(c, 3);
        }
    }
};

TEST_P(Revival, KeepsTheIdAndShowsWithoutAGap)
{
    const int id = add(kRed);
    ASSERT_NE(id, 0);
    // Paints the unit once in red, so that the green found at the end must come from the pass
    // after the revival.
    pass();
    if (GetParam().hiddenBefore)
        pc.setUnitVisible(id, false);
    pc.removeUnit(id);
    // The same shape added before the next pass takes over the unit still waiting to be freed,
    // with its old id; only the colour is new.
    const int again = add(kGreen);
    EXPECT_EQ(again, id);
    EXPECT_EQ(pc.unitCount(), 1);
    // The next pass draws it in its new colour: it was never erased.
    EXPECT_EQ(pc.unitColor(id), kGreen);
    pass();
    EXPECT_EQ(pc.unit(id)->lastPaintedColor(), kGreen);
}

INSTANTIATE_TEST_SUITE_P(Rows, Revival,
                         ::testing::Values(revive_row{"Line", 0, false},
                                           revive_row{"Text", 1, false},
                                           revive_row{"Border", 2, false},
                                           revive_row{"HiddenLine", 0, true},
                                           revive_row{"HiddenText", 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, StaleIdsActOnNothing)
{
    const int first = pc.addLine({pt(0, 500), pt(1000, 500)}, kRed, 2, Qt::SolidLine);
    pc.removeUnit(first);
    // This pass frees the first unit. Without it the same line added again would revive the unit
    // and keep the id, and the test would have no stale id to try.
    pass();
    const int second = pc.addLine({pt(0, 500), pt(1000, 500)}, kRed, 2, Qt::SolidLine);
    EXPECT_NE(second, first);
    pc.removeUnit(first);
    pc.setUnitVisible(first, false);
    pc.setUnitColor(first, kGreen);
    // An unknown id gives an invalid colour, which differs from the valid but transparent one of a
    // hidden unit.
    EXPECT_FALSE(pc.unitColor(first).isValid());
    EXPECT_EQ(pc.unitColor(second), kRed);
    EXPECT_TRUE(painted(pass(), 100, 50));
}

TEST_F(PaintRules, IdsAreNotHandedOutTwice)
{
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        // The widths run 1, 2, 3, 1 and so on, so a new border never equals the one just removed
        // and still waiting for its pass. It therefore cannot revive that unit and has to get a
        // new id.
        const int id = pc.addBorder(kRed, 1 + i % 3);
        EXPECT_FALSE(seen.contains(id));
        seen.insert(id);
        pc.removeUnit(id);
        if (i % 2)
            pass();
    }
}

TEST_F(PaintRules, HiddenUnitShowsTheDefaultColourAndIsNotDrawn)
{
    const int id = pc.addBorder(kRed, 2);
    pc.setUnitVisible(id, false);
    // The unit keeps its own colour while hidden and shows it again below, without being given it
    // a second time.
    EXPECT_EQ(pc.unitColor(id), kTransparent);
    EXPECT_FALSE(painted(pass(), 0, 0));
    pc.setUnitVisible(id, true);
    EXPECT_TRUE(painted(pass(), 0, 0));
}

TEST_F(PaintRules, WidgetUnitHidesAndPlacesItsWidget)
{
    // A child counts as visible only while its parent is shown, so isVisible() on the button would
    // be false without this.
    client.show();
    QPushButton button(&client);
    button.setGeometry(0, 0, 10, 10);
    // Places the button relative to the canvas: 200 - 30 = 170 at first and 300 - 30 = 270 after
    // the resize.
    const int id = pc.addWidget(&button, [](const QRect &, const QSize &canvas) {
        return QRect(canvas.width() - 30, 5, 25, 20);
    });
    ASSERT_NE(id, 0);
    // Adding a known widget returns its id and leaves its placement alone: the empty function
    // given here does not replace the first one, as the geometry below shows.
    EXPECT_EQ(pc.addWidget(&button, {}), id);
    pass();
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.geometry(), QRect(170, 5, 25, 20));
    pc.setUnitVisible(id, false);
    pass();
    EXPECT_FALSE(button.isVisible());
    // The canvas changes while the button is hidden; once it is shown again it must be at the new
    // place, not at the one from before.
    client.resize(300, 100);
    pc.resize();
    pc.setUnitVisible(id, true);
    pass();
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.geometry(), QRect(270, 5, 25, 20));
    EXPECT_EQ(pc.addWidget(nullptr, {}), 0);
}

TEST_F(PaintRules, ResizeMovesUnitsWithTheCanvas)
{
    const int id = pc.addLine({pt(500, 0), pt(500, 1000)}, kRed, 1, Qt::SolidLine);
    client.resize(400, 200);
    // The controller has to be told of the new size before the units are read. The middle moves
    // from x = 100 to 200, while the margin stays at two pixels and does not grow with the canvas.
    pc.resize();
    EXPECT_EQ(pc.unit(id)->line(), QLine(200, 2, 200, 198));
}

struct font_row
{
    const char *name;
    int height;
    int size;
};

class OsdFontSize : public ::testing::TestWithParam<font_row>
{
};

TEST_P(OsdFontSize, IsATwentiethOfTheHeightWithin20To30)
{
    EXPECT_EQ(osdFontPixelSize(QSize(100, GetParam().height)), GetParam().size);
}

// The division drops the remainder: 419 / 20 gives 20 and 500 / 20 gives 25. A height of 100 would
// give 5 and is raised to 20; 1080 would give 54 and is cut to 30.
INSTANTIATE_TEST_SUITE_P(Rows, OsdFontSize,
                         ::testing::Values(font_row{"Small", 100, 20}, font_row{"Low", 419, 20},
                                           font_row{"Middle", 500, 25},
                                           font_row{"Large", 1080, 30}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaintRules, ChannelLabelIsRedAtTheBottomLeft)
{
    client.resize(400, 300);
    OsdDrawer osd(&pc, nullptr);
    osd.setChannel(4);
    osd.setVisible(true);
    // The setters alone are not relied on here: the label is looked up only after update(), both
    // when it appears and when it goes.
    osd.update();
    ASSERT_NE(osd.labelId(), 0);
    auto *label = static_cast<WndMsg *>(pc.unit(osd.labelId()));
    // Channels count from zero and labels from one, so channel 4 reads D5.
    EXPECT_EQ(label->text(), QString("D5"));
    EXPECT_EQ(pc.unitColor(osd.labelId()), kRed);
    EXPECT_EQ(label->rect().left(), 2);
    EXPECT_EQ(label->rect().bottom(), 299);
    // A negative channel means the tile has none; the label is then removed and its id goes back
    // to 0.
    osd.setChannel(-1);
    osd.update();
    EXPECT_EQ(osd.labelId(), 0);
}

TEST_F(PaintRules, FocusBorderHidesItselfAfterItsTimer)
{
    BorderDrawer border(&pc, nullptr);
    // The focus border has its unit from the start but hidden, so its id is valid and the
    // controller reports the default colour for it.
    EXPECT_EQ(pc.unitColor(border.focusId()), kTransparent);
    border.setFocusVisible(true, true);
    EXPECT_EQ(pc.unitColor(border.focusId()), wndBorderColor());
    border.setFocusVisible(true, false);
    // Called directly, so the test neither waits for a timer nor depends on its length.
    border.hideFocus();
    EXPECT_FALSE(border.isFocusVisible());
    EXPECT_EQ(pc.unitColor(border.focusId()), kTransparent);
}

TEST(CanvasCoverage, IsExactlyTheDrawnPixels)
{
    QImage img(50, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 50, 2), Qt::red);
    p.fillRect(QRect(10, 10, 5, 20), Qt::red);
    p.fillRect(QRect(30, 10, 5, 20), Qt::red);
    // Painting has to be finished before the picture's pixels are read, and before it is filled
    // again below.
    p.end();
    const QRegion r = opaqueRegion(img);
    QRegion want(0, 0, 50, 2);
    want += QRect(10, 10, 5, 20);
    want += QRect(30, 10, 5, 20);
    // Regions are equal when they cover the same pixels, however they were put together. The gap
    // between the two bars must therefore be left out, which a bounding rectangle would include.
    EXPECT_EQ(r, want);
    img.fill(Qt::transparent);
    EXPECT_TRUE(opaqueRegion(img).isEmpty());
}

} // namespace
