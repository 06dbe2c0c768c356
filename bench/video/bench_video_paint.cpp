// One paint pass of a tile's overlay with 200 units at 640 x 360: analytics
// boxes (four lines each) with their labels, a focus border and a channel
// label. Target: under 2 ms.
#include "client/overlay/PaintController.h"
#include "client/overlay/paint_style.h"
#include "client/video/VideoCanvas.h"
#include "client/video/VideoWnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Builds the same scene for both benchmarks. The tally in units takes a box as four units and a
// label as one: four boxes and a label make 17, so the loop ends after i = 45 with 46 boxes (184)
// and 12 labels, 196 in all.
void addUnits(PaintController *pc)
{
    auto size = [](const QSize &) { return 16; };
    int units = 0;
    for (int i = 0; units < 196; ++i) {
        // Steps of 37 and 53 modulo 800 spread the boxes: x and y stay within 20 to 819
        // thousandths, and no x repeats in this loop.
        const int x = 20 + (i * 37) % 800;
        const int y = 20 + (i * 53) % 800;
        pc->addRect(ratio_rect({x, 1000}, {y, 1000}, {150, 1000}, {150, 1000}), QColor(0, 255, 0),
                    2, Qt::SolidLine);
        units += 4;
        if (i % 4 == 0 && units < 196) {
            pc->addMsg(QString("person %1").arg(i), ratio_point({x, 1000}, {y, 1000}), Qt::yellow,
                       size);
            ++units;
        }
    }
    const int border = pc->addBorder(wndBorderColor(), wndBorderWidth());
    pc->setUnitVisible(border, true);
    pc->addMsg("D1", ratio_point({0, 1}, {1, 1}), Qt::red, osdFontPixelSize);
    // Tops up by the controller's own count, not the tally above, so each addLine must raise
    // unitCount() or this never ends. A count of 198 gives a vertical line at 0.198 of the width.
    while (pc->unitCount() < 200)
        pc->addLine({ratio_point({pc->unitCount(), 1000}, {0, 1000}),
                     ratio_point({pc->unitCount(), 1000}, {1000, 1000})},
                    Qt::cyan, 1, Qt::DashLine);
}

void BM_PaintAll200Units(benchmark::State &state)
{
    QWidget client;
    client.resize(640, 360);
    // Declared after client, so it is destroyed first, while the widget still exists.
    PaintController pc(&client, QColor(0, 100, 0, 0));
    addUnits(&pc);
    QImage layer(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing is timed too; without it each pass would blend over the last one's pixels.
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        pc.paintAll(&p);
    }
    state.counters["units"] = pc.unitCount();
}
BENCHMARK(BM_PaintAll200Units)->Unit(benchmark::kMicrosecond);

// The canvas's whole pass: the units painted, and its shape cut to them.
void BM_CanvasPass200Units(benchmark::State &state)
{
    VideoWnd tile(0, 0, nullptr);
    tile.resize(640, 360);
    tile.show();
    tile.canvas()->setUpdatesEnabled(true);
    addUnits(tile.paintController());
    // Handles the events pending from show and resize before timing starts.
    QApplication::processEvents();
    for (auto _ : state) {
        tile.paintController()->repaint();
        tile.canvas()->flushPass();
    }
    state.counters["units"] = tile.paintController()->unitCount();
}
BENCHMARK(BM_CanvasPass200Units)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
