// Regions drawn point by point with the mouse on a 640 x 360 preview: events
// on the tile and on its canvas, carrying the held buttons as a real pointer
// does; the areas, their line units and size boxes read back.
#include "panel_fixture.h"

#include <client/overlay/PaintController.h>
#include <client/overlay/PaintUnit.h>
#include <client/panels/RegionDrawerWidget.h>
#include <client/video/VideoCanvas.h>
#include <client/video/VideoWnd.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

#include <vector>

namespace panel_test {
namespace {

// Picture points in thousandths.
struct pt
{
    // Both coordinates count thousandths of the picture, so 1000 is the right or bottom edge.
    int x;
    int y;
};

using area_list = std::vector<std::vector<pt>>;

// Hands the widget exact fractions over 1000, so a loaded area starts out with no rounding of its
// own. An empty inner list becomes an area without points and still counts as an area.
QVector<QVector<ratio_point>> toAreas(const area_list &list)
{
    QVector<QVector<ratio_point>> areas;
    for (const std::vector<pt> &a : list) {
        QVector<ratio_point> points;
        for (const pt &p : a)
            points.append(ratio_point({p.x, 1000}, {p.y, 1000}));
        areas.append(points);
    }
    return areas;
}

// Adding 0.5 before the cut to int rounds to the nearest thousandth, so a quotient that lands a
// hair under a whole number still reads as that number. This holds for values of zero or more,
// which is what points inside the picture give.
area_list fromAreas(const QVector<QVector<ratio_point>> &areas)
{
    area_list list;
    for (const QVector<ratio_point> &a : areas) {
        std::vector<pt> points;
        for (const ratio_point &p : a)
            points.push_back({int(p.x.value() * 1000 + 0.5), int(p.y.value() * 1000 + 0.5)});
        list.push_back(points);
    }
    return list;
}

// Serves both as the comparison key and as the failure text. A list with one empty area gives "[]"
// while a list without areas gives an empty text, so the two stay distinct.
std::string describe(const area_list &list)
{
    std::string s;
    for (const std::vector<pt> &a : list) {
        s += "[";
        for (const pt &p : a)
            s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        s += "]";
    }
    return s;
}

// pt has no equality operator, so the texts are compared instead. The brackets keep area and point
// borders apart, which makes equal texts mean equal lists.
bool sameAreas(const area_list &a, const area_list &b)
{
    return describe(a) == describe(b);
}

enum op_kind { LeftClick, RightClick, MiddleClick, Move, LeftClickHere };

// One pointer action at a panel pixel. A click is a press and a release; a
// real pointer also moves there first, which LeftClickHere leaves out.
struct op
{
    op_kind kind;
    // Counted in panel pixels whichever widget receives the event; send() converts them.
    QPoint at;
};

enum target_kind { OnTile, OnCanvas };

struct region_case
{
    const char *name;
    // A closed panel joins the last point to the first, so three points give three lines and two
    // points make no region. An open panel keeps two points as one line.
    bool closed;
    // With a limit the click that reaches it commits the region without a right click: at 4, the
    // fourth left click ends it. Zero sets no limit here but leaves the widget its default.
    int maxPoints;
    // An empty list means that setRegions() is not called at all. One empty area, written {{}}, is
    // a load that leaves something to draw into.
    area_list loaded;
    target_kind target;
    std::vector<op> ops;
    // For a region given up or never started this is what was loaded, so {{}} expects the empty
    // area to be still there.
    area_list want;
    std::vector<int> wantLineUnits; // per area
};

// A bare region panel: the base's own behaviour, closed or open.
class BarePanel : public RegionDrawerWidget
{
public:
    // Built without a parent; the layout in makePanel() gives it one.
    BarePanel(bool closed) : RegionDrawerWidget(nullptr, closed) {}
    int completed = 0;
    std::vector<bool> changes;

protected:
    void regionCompleted(const ratio_point &point) override
    {
        // Counts first and then runs the base method, so the commit itself goes on as it would
        // without this class.
        ++completed;
        RegionDrawerWidget::regionCompleted(point);
    }
    // Records the flag without calling the base. A load passes true and a region finished with the
    // mouse passes false.
    void regionsChanged(bool reload) override { changes.push_back(reload); }
};

class region_test : public panel_test_base
{
protected:
    // Returns void because the ASSERT macros can leave a function only that way. The panel fills
    // the whole window, so window size, panel size and the pixel sums of the cases agree.
    void makePanel(bool closed)
    {
        startRecorder(4);
        window.reset(new QWidget);
        auto *layout = new QHBoxLayout(window.get());
        // Any margin would shrink the panel below panelSize, and the wait further down would time
        // out.
        layout->setContentsMargins(0, 0, 0, 0);
        bare = new BarePanel(closed);
        panel = bare;
        // Adding the widget to the layout makes it a child of the window, which then owns it. Both
        // bare and panel are plain pointers that end with the window.
        layout->addWidget(bare);
        window->resize(panelSize);
        window->show();
        // The layout gives the child its size while events run, so the test must wait before it
        // turns pixels into fractions.
        ASSERT_TRUE(waitEvents([&] { return panel->size() == panelSize; }, 5000));
        ASSERT_TRUE(bare->start(0));
    }

    QWidget *targetWidget(target_kind t) const
    {
        return t == OnCanvas ? static_cast<QWidget *>(panel->videoWnd()->canvas())
                             : static_cast<QWidget *>(panel->videoWnd());
    }

    // Takes the position in panel pixels and maps it into the target, so one list of points works
    // for the tile and for the canvas. mapFrom() needs the panel to be an ancestor of the target.
    void send(target_kind t, QEvent::Type type, const QPoint &panelPos, Qt::MouseButton button,
              Qt::MouseButtons held)
    {
        QWidget *target = targetWidget(t);
        sendToWidget(target, type, target->mapFrom(panel, panelPos), button, held);
    }

    // Follows Qt's rule for the held buttons: the press already includes its own button, and the
    // release no longer does. The move before it has no button down, as when a pointer hovers.
    void click(target_kind t, const QPoint &p, Qt::MouseButton button, bool moveFirst = true)
    {
        if (moveFirst)
            send(t, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        send(t, QEvent::MouseButtonPress, p, button, button);
        send(t, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
    }

    void run(target_kind t, const std::vector<op> &ops)
    {
        for (const op &o : ops) {
            switch (o.kind) {
            case LeftClick:
                click(t, o.at, Qt::LeftButton);
                break;
            case LeftClickHere:
                click(t, o.at, Qt::LeftButton, false);
                break;
            case RightClick:
                click(t, o.at, Qt::RightButton);
                break;
            case MiddleClick:
                click(t, o.at, Qt::MiddleButton);
                break;
            case Move:
                send(t, QEvent::MouseMove, o.at, Qt::NoButton, Qt::NoButton);
                break;
            }
        }
    }

    PaintController *painter() const { return panel->videoWnd()->paintController(); }

    // Gives one count per area of the ids that the paint controller still resolves to a unit. An
    // id left in the list after its unit is gone therefore does not count as a line.
    std::vector<int> lineUnits() const
    {
        std::vector<int> n;
        for (const QVector<int> &ids : bare->areaPaintIds()) {
            int live = 0;
            for (int id : ids)
                live += painter()->unit(id) ? 1 : 0;
            n.push_back(live);
        }
        return n;
    }

    // The same object as panel, kept under its own type so that tests reach the counters and the
    // region methods.
    BarePanel *bare = nullptr;
};

class RegionDrawing : public region_test, public ::testing::WithParamInterface<region_case>
{
};

TEST_P(RegionDrawing, StoresWhatWasDrawn)
{
    const region_case &c = GetParam();
    makePanel(c.closed);
    // Tests for a list without areas, not for areas without points: {{}} passes and loads one
    // empty area.
    if (!c.loaded.empty())
        bare->setRegions(toAreas(c.loaded), c.maxPoints);
    run(c.target, c.ops);
    EXPECT_TRUE(sameAreas(fromAreas(bare->areas()), c.want))
        << describe(fromAreas(bare->areas())) << " want " << describe(c.want);
    EXPECT_EQ(lineUnits(), c.wantLineUnits);
    // State 0 means idle, while 2 is what the tests below see in the middle of a region. A case
    // must not stop with points still pending.
    EXPECT_EQ(bare->drawState(), 0) << "a region is still being drawn";
}

// Panel pixels of the 640 x 360 preview: (320, 90) is (500, 250) thousandths.
const QPoint A(320, 90);
// B, C and D are (750, 750), (250, 750) and (250, 250) thousandths: 480 / 640 is 0.75 and 270 /
// 360 is 0.75.
const QPoint B(480, 270);
const QPoint C(160, 270);
const QPoint D(160, 90);
// The corners A, B and C in the order they are clicked; the comparison depends on that order.
const std::vector<pt> kTriangle = {{500, 250}, {750, 750}, {250, 750}};

// In PastTheEdgeStopsAtTheEdge the pixel (-40, -10) becomes (0, 0), and (700, 100) becomes (1000,
// 277). 100 / 360 is 277.7 thousandths, which fromAreas() would round to 278, so the stored point
// was already cut to whole thousandths. A loaded area that is complete takes no more points, while
// a two-point area on a closed panel is incomplete and gets drawn anew. Clicks on a finished
// region leave it as it is.
const region_case kRegionCases[] = {
    {"TriangleEndsWithRightClick",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, A}, {Move, B}, {LeftClick, B}, {Move, C}, {LeftClick, C}, {RightClick, C}},
     {kTriangle},
     {3}},
    {"TriangleOnTheCanvas",
     true,
     0,
     {{}},
     OnCanvas,
     {{LeftClick, A}, {Move, B}, {LeftClick, B}, {Move, C}, {LeftClick, C}, {RightClick, C}},
     {kTriangle},
     {3}},
    {"SecondRightClickAndLaterClicksChangeNothing",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, A},
      {LeftClick, B},
      {LeftClick, C},
      {RightClick, C},
      {RightClick, D},
      {LeftClick, D},
      {Move, A},
      {LeftClick, A},
      {RightClick, A}},
     {kTriangle},
     {3}},
    {"RightClickDropsThePointFollowingTheCursor",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {Move, D}, {RightClick, D}},
     {kTriangle},
     {3}},
    {"ClickWithoutMoveAddsNoPoint",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, A},
      {LeftClickHere, A},
      {LeftClick, B},
      {LeftClickHere, B},
      {LeftClick, C},
      {RightClick, C}},
     {kTriangle},
     {3}},
    {"LimitFourCommitsTheFourthClick",
     true,
     4,
     {{}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {LeftClick, D}, {Move, A}, {LeftClick, A}},
     {{{500, 250}, {750, 750}, {250, 750}, {250, 250}}},
     {4}},
    {"OpenTwoPointLineThenClicksIgnored",
     false,
     0,
     {{}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {RightClick, B}, {LeftClick, C}, {Move, D}, {RightClick, D}},
     {{{500, 250}, {750, 750}}},
     {1}},
    {"OpenLimitTwoEndsAtTheSecondClick",
     false,
     2,
     {{}},
     OnCanvas,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}},
     {{{500, 250}, {750, 750}}},
     {1}},
    {"OnePointIsDropped", true, 0, {{}}, OnTile, {{LeftClick, A}, {RightClick, A}}, {{}}, {0}},
    {"TwoPointsOnAClosedPanelAreDropped",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {RightClick, B}},
     {{}},
     {0}},
    {"LoadedTwoPointClosedAreaIsRedrawn",
     true,
     0,
     {{{100, 100}, {900, 900}}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {RightClick, C}},
     {kTriangle},
     {3}},
    {"LoadedCompleteAreaTakesNoPoints",
     true,
     0,
     {{{100, 100}, {900, 100}, {900, 900}}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {RightClick, C}},
     {{{100, 100}, {900, 100}, {900, 900}}},
     {3}},
    {"OnlyTheCurrentAreaIsDrawn",
     true,
     0,
     {{}, {{100, 100}, {900, 100}, {900, 900}}},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {RightClick, C}},
     {kTriangle, {{100, 100}, {900, 100}, {900, 900}}},
     {3, 3}},
    {"PastTheEdgeStopsAtTheEdge",
     true,
     0,
     {{}},
     OnTile,
     {{LeftClick, QPoint(-40, -10)},
      {LeftClick, QPoint(700, 100)},
      {LeftClick, QPoint(320, 400)},
      {RightClick, QPoint(320, 400)}},
     {{{0, 0}, {1000, 277}, {500, 1000}}},
     {3}},
    {"MiddleButtonIsPassedOn",
     true,
     0,
     {{}},
     OnTile,
     {{MiddleClick, A},
      {LeftClick, A},
      {MiddleClick, B},
      {LeftClick, B},
      {LeftClick, C},
      {RightClick, C}},
     {kTriangle},
     {3}},
    {"BeforeAnyLoadNothingIsDrawn",
     true,
     0,
     {},
     OnTile,
     {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {RightClick, C}},
     {},
     {}},
};

// The case name becomes part of the test name, so it must be unique in the table and hold letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Mouse, RegionDrawing, ::testing::ValuesIn(kRegionCases),
                         [](const ::testing::TestParamInfo<region_case> &info) {
                             return std::string(info.param.name);
                         });

class RegionBase : public region_test
{
};

TEST_F(RegionBase, ClosingEdgeAppearsAtTheCommit)
{
    makePanel(true);
    bare->setRegions(toAreas({{}}), 0);
    // Three clicks fix three points and the last move adds the one that follows the cursor, which
    // makes four points and three band lines.
    run(OnTile, {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {Move, D}});
    // The band is open: A-B, B-C, C-D, and the area has no units yet.
    EXPECT_EQ(bare->drawState(), 2);
    EXPECT_EQ(bare->tmpPoints().size(), 4);
    EXPECT_EQ(lineUnits(), std::vector<int>{0});
    // A copy, because the widget's own list is emptied by the commit and the ids are needed
    // afterwards.
    const QVector<int> band = bare->tmpPaintIds();
    EXPECT_EQ(band.size(), 3);
    run(OnTile, {{RightClick, D}});
    // Three edges: the closing one came with the commit, the band went.
    EXPECT_EQ(lineUnits(), std::vector<int>{3});
    EXPECT_TRUE(bare->tmpPaintIds().isEmpty());
    for (int id : band) {
        // An id that now belongs to the area is let through; the others must be gone from the
        // controller or marked as removed.
        if (!bare->areaPaintIds().at(0).contains(id)) {
            EXPECT_TRUE(!painter()->unit(id) || painter()->unit(id)->isRemoved()) << id;
        }
    }
    EXPECT_EQ(bare->completed, 1);
    // False marks a change made by drawing, as opposed to a load.
    EXPECT_EQ(bare->changes.back(), false);
}

TEST_F(RegionBase, BeforeAnyLoadClicksOnlyLogThePress)
{
    makePanel(true);
    // Drops what starting the panel logged, so the counts below belong to the two actions.
    clearLog();
    run(OnTile, {{LeftClick, A}, {Move, B}});
    EXPECT_EQ(logCount("MouseButtonPress "), 1);
    // The press is seen and logged, but with no areas loaded it goes no further than that.
    EXPECT_EQ(logCount("LeftButton button clicked."), 0);
    EXPECT_EQ(logCount("why left button status is unknow"), 0);
    EXPECT_EQ(bare->drawState(), 0);
}

TEST_F(RegionBase, HidingMidDrawingDiscardsTheRegion)
{
    makePanel(true);
    bare->setRegions(toAreas({{}}), 0);
    // Two fixed points and the one under the cursor give the band lines A-B and B-C, hence the
    // size of 2 below.
    run(OnTile, {{LeftClick, A}, {LeftClick, B}, {Move, C}});
    ASSERT_EQ(bare->drawState(), 2);
    const QVector<int> band = bare->tmpPaintIds();
    ASSERT_EQ(band.size(), 2);
    // Hiding the window hides the panel with it, and that must end the drawing: the state returns
    // to 0, and points and band lines go.
    window->hide();
    EXPECT_EQ(bare->drawState(), 0);
    EXPECT_TRUE(bare->tmpPoints().isEmpty());
    for (int id : band)
        EXPECT_TRUE(!painter()->unit(id) || painter()->unit(id)->isRemoved()) << id;
    window->show();
    ASSERT_TRUE(waitEvents([&] { return panel->isVisible(); }, 5000));
    // A new region starts from its first point.
    run(OnTile, {{LeftClick, D}, {LeftClick, A}, {LeftClick, B}, {RightClick, B}});
    EXPECT_TRUE(sameAreas(fromAreas(bare->areas()), {{{250, 250}, {500, 250}, {750, 750}}}))
        << describe(fromAreas(bare->areas()));
}

TEST_F(RegionBase, FullRegionWithoutAreasLogsNoArea)
{
    makePanel(true);
    clearLog();
    // Without a load there is no current area to fill, so the call logs and must not create one.
    bare->setFullRegion();
    EXPECT_EQ(logCount("No area.\n"), 1);
    EXPECT_TRUE(bare->areas().isEmpty());
}

TEST_F(RegionBase, FullRegionReplacesTheCurrentArea)
{
    makePanel(true);
    // Area 0 is current after a load. The full picture replaces its three points, and the empty
    // area 1 stays empty. The corners run down the left side first, and the closed outline has
    // four red lines.
    bare->setRegions(toAreas({{{100, 100}, {900, 100}, {900, 900}}, {}}), 0);
    bare->setFullRegion();
    EXPECT_TRUE(
        sameAreas(fromAreas(bare->areas()), {{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, {}}));
    EXPECT_EQ(lineUnits(), (std::vector<int>{4, 0}));
    EXPECT_EQ(painter()->unitColor(bare->areaPaintIds().at(0).at(0)), QColor(Qt::red));
}

TEST_F(RegionBase, ClearingKeepsTheAreaEmptyForRedrawing)
{
    makePanel(true);
    bare->setRegions(toAreas({{{100, 100}, {900, 100}, {900, 900}}}), 0);
    // The area stays in the list as an empty entry instead of being removed, so the panel accepts
    // clicks again where a complete area would refuse them.
    bare->clearCurrentRegion();
    EXPECT_TRUE(sameAreas(fromAreas(bare->areas()), {{}}));
    EXPECT_EQ(lineUnits(), std::vector<int>{0});
    run(OnTile, {{LeftClick, A}, {LeftClick, B}, {LeftClick, C}, {RightClick, C}});
    EXPECT_TRUE(sameAreas(fromAreas(bare->areas()), {kTriangle}));
}

TEST_F(RegionBase, LoadDrawsAreaZeroRedAndTheOthersGray)
{
    makePanel(true);
    // The third area has two points, too few for a closed panel, so it is stored but gets no
    // lines.
    bare->setRegions(toAreas({kTriangle, kTriangle, {{100, 100}, {900, 900}}}), 0);
    EXPECT_EQ(lineUnits(), (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(painter()->unitColor(bare->areaPaintIds().at(0).at(0)), QColor(Qt::red));
    EXPECT_EQ(painter()->unitColor(bare->areaPaintIds().at(1).at(0)), QColor(Qt::gray));
    // The limit of 0 given to setRegions() reads back as the default of 20.
    EXPECT_EQ(bare->maxPoints(), 20);
    EXPECT_EQ(bare->changes.back(), true);
}

struct select_case
{
    const char *name;
    int index;
    // For an index outside 0 to 2 this stays at 0, the area that was current before the call.
    int wantCurrent;
    // The drawn size box, or none.
    bool wantBox;
    ratio_rect box;
};

class RegionSelect : public region_test, public ::testing::WithParamInterface<select_case>
{
};

TEST_P(RegionSelect, RecoloursAndMovesTheSizeBox)
{
    const select_case &c = GetParam();
    makePanel(true);
    const std::vector<pt> square = {{200, 200}, {800, 200}, {800, 800}, {200, 800}};
    bare->setRegions(toAreas({kTriangle, square, square}), 0);
    // A scale is the share of the picture's area in ten-thousandths, so the side is its square
    // root: 2500 gives 0.5 and 3600 gives 0.6. The box is centred, which puts its corner at (1 -
    // 0.5) / 2 = 0.25 and (1 - 0.6) / 2 = 0.2.
    bare->setSizeBoxScales({2500, 3600, 0});
    bare->selectRegion(c.index);
    EXPECT_EQ(bare->currentArea(), c.wantCurrent);
    // Checks the other areas too, because a selection must turn the old area gray as well as the
    // new one red.
    for (int i = 0; i < 3; ++i) {
        const QColor want = i == c.wantCurrent ? QColor(Qt::red) : QColor(Qt::gray);
        for (int id : bare->areaPaintIds().at(i))
            EXPECT_EQ(painter()->unitColor(id), want) << "area " << i;
    }
    // A drawn box is four line units. A scale of zero leaves none, yet the area itself still
    // becomes current and red.
    ASSERT_EQ(bare->sizeBoxIds().size(), c.wantBox ? 4 : 0);
    if (c.wantBox) {
        EXPECT_EQ(bare->sizeBoxes().at(c.wantCurrent), c.box);
        EXPECT_EQ(painter()->unitColor(bare->sizeBoxIds().at(0)), QColor(Qt::yellow));
    }
}

// The pairs are left, top, width and height, not two corners.
const ratio_rect kHalf({250, 1000}, {250, 1000}, {500, 1000}, {500, 1000});
const ratio_rect kSixTenths({200, 1000}, {200, 1000}, {600, 1000}, {600, 1000});

const select_case kSelectCases[] = {
    {"CurrentIndexChangesNothing", 0, 0, true, kHalf},
    {"NegativeIndexChangesNothing", -1, 0, true, kHalf},
    {"IndexPastTheLastChangesNothing", 3, 0, true, kHalf},
    {"ValidIndexMovesTheBox", 1, 1, true, kSixTenths},
    {"AreaWithScaleZeroShowsNoBox", 2, 2, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Command403, RegionSelect, ::testing::ValuesIn(kSelectCases),
                         [](const ::testing::TestParamInfo<select_case> &info) {
                             return std::string(info.param.name);
                         });

struct scale_case
{
    const char *name;
    int scale;
    bool drawn;
    ratio_rect box;
};

class RegionSizeBox : public region_test, public ::testing::WithParamInterface<scale_case>
{
};

TEST_P(RegionSizeBox, CentredSquareOfTheScale)
{
    const scale_case &c = GetParam();
    makePanel(true);
    bare->setRegions(toAreas({{}}), 0);
    // Starting from zero means that a box found below comes from the single setSizeBoxScale()
    // call.
    bare->setSizeBoxScales({0});
    bare->setSizeBoxScale(c.scale);
    ASSERT_EQ(bare->sizeBoxIds().size(), c.drawn ? 4 : 0);
    if (c.drawn) {
        EXPECT_EQ(bare->sizeBoxes().at(0), c.box);
    }
}

// The lowest int is written as a subtraction because 2147483648 does not fit an int, and the minus
// sign would be applied only after the literal. A scale of 10000 has the side 1 and covers the
// whole picture.
const scale_case kScaleCases[] = {
    {"Quarter", 2500, true, kHalf},
    {"Whole", 10000, true, ratio_rect::whole()},
    {"Zero", 0, false, {}},
    {"Negative", -2500, false, {}},
    {"MostNegative", -2147483647 - 1, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Command404, RegionSizeBox, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<scale_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test
