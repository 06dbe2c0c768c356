// A hostile configuration load on the GUI thread, from the request text to
// the drawn panel, and a read back after it (the panel still answers).
// Target: any load of up to 4 MiB under 1 s. Grids: a checkerboard (set and
// clear cells alternate) and stripes (every other row and column), the worst
// case for the grid's outline; polygons of N points; Stay with N areas.
#include "client/panels/InvasionWidget.h"
#include "client/panels/MdWidget.h"
#include "client/panels/StayWidget.h"
#include <client/common/PluginModule.h>
#include <client/common/device_login.h>
#include <client/common/module_factory.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray request(int module, const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{"Module", module}, {"Command", 1000}, {"Data", data}})
        .toJson(QJsonDocument::Compact);
}

QByteArray gridRequest(int n, bool stripes)
{
    QJsonArray scope;
    for (int r = 0; r < n; ++r) {
        QJsonArray row;
        for (int c = 0; c < n; ++c)
            row.append(stripes ? int(r % 2 == 0 && c % 2 == 0) : (r + c) % 2);
        scope.append(row);
    }
    return request(MODULE_MD, QJsonObject{{"Scope", scope}});
}

QByteArray polygonRequest(int n)
{
    QJsonArray points;
    for (int i = 0; i < n; ++i)
        points.append(QJsonArray{double(i % 1000) / 1000, i < n / 2 ? 0.1 : 0.9});
    return request(
        MODULE_INVASION,
        QJsonObject{{"Version", 2}, {"Areas", QJsonArray{QJsonObject{{"Area", points}}}}});
}

QByteArray stayRequest(int n)
{
    QJsonArray areas;
    const QJsonArray triangle{QJsonArray{0.1, 0.1}, QJsonArray{0.9, 0.1}, QJsonArray{0.5, 0.9}};
    for (int i = 0; i < n; ++i)
        areas.append(QJsonObject{{"Area", triangle}});
    return request(MODULE_STAY, QJsonObject{{"Version", 2}, {"Areas", areas}});
}

template <class Panel>
void runLoad(benchmark::State &state, int module, const QByteArray &text)
{
    auto window = std::make_unique<QWidget>();
    window->resize(640, 360);
    auto *panel = new Panel(window.get());
    panel->resize(640, 360);
    window->show();
    QApplication::processEvents();
    const QJsonObject get{{"Module", module}, {"Command", 1001}};
    int refused = 0;
    int answered = 0;
    for (auto _ : state) {
        const QJsonObject reply = panel->handleRequest(QJsonDocument::fromJson(text).object());
        refused = reply.value("Result").toInt() == -1 ? 1 : 0;
        // Paint passes run between loads, as on the client's event loop.
        QApplication::processEvents();
        answered = panel->handleRequest(get).contains("Data") ? 1 : 0;
    }
    state.counters["bytes"] = text.size();
    state.counters["refused"] = refused;
    state.counters["answers_after"] = answered;
}

void BM_MdCheckerboard(benchmark::State &state)
{
    runLoad<MdWidget>(state, MODULE_MD, gridRequest(int(state.range(0)), false));
}
BENCHMARK(BM_MdCheckerboard)
    ->Arg(50)
    ->Arg(100)
    ->Arg(128)
    ->Arg(150)
    ->Arg(300)
    ->Arg(1400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MdStripes(benchmark::State &state)
{
    runLoad<MdWidget>(state, MODULE_MD, gridRequest(int(state.range(0)), true));
}
BENCHMARK(BM_MdStripes)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Polygon(benchmark::State &state)
{
    runLoad<InvasionWidget>(state, MODULE_INVASION, polygonRequest(int(state.range(0))));
}
BENCHMARK(BM_Polygon)
    ->Arg(128)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_StayAreas(benchmark::State &state)
{
    runLoad<StayWidget>(state, MODULE_STAY, stayRequest(int(state.range(0))));
}
BENCHMARK(BM_StayAreas)->Arg(32)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    device_login_info info;
    info.ChnNum = 4;
    device_login::set(info);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
