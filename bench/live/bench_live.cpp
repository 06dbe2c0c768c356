// The live view over a stand-in recorder program on loopback, drawing into
// real X11 windows of an X server of its own, in a network namespace of its
// own: the first picture on 16 tiles, and the CPU of 36 tiles at 320x180
// (the sub streams a 6 x 6 grid asks for) and at 640x360.
#include <client/common/device_login.h>
#include <client/common/user_auth.h>
#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>
#include <platform/playsdk/playsdk_inspect.h>
#include <support/x_server.h>

#include "../bench_netns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>

namespace {

// A stand-in recorder program with that many channels; its stream port.
class recorder_program
{
public:
    explicit recorder_program(int channels, bool sub_as_main = false)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"--port",      "0",
                         "--channels",  QString::number(channels),
                         "--media-dir", LUMI_RECORDER_MEDIA_DIR};
        if (sub_as_main)
            args << "--sub-as-main";
        m_process.start(LUMI_RECORDER_PROGRAM, args);
        m_process.waitForStarted(10000);
        static const QRegularExpression line(R"(stream protocol on [\d.]+:(\d+))");
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && !m_port) {
            m_process.waitForReadyRead(100);
            out += m_process.readAll();
            const auto m = line.match(QString::fromUtf8(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~recorder_program()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

std::unique_ptr<LiveWidget> makeView(int port, int channels)
{
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = port;
    login.HttpPort = 1;
    login.ChnNum = channels;
    login.LiveNum = channels;
    device_login::set(login);
    QJsonArray list;
    for (int i = 0; i < channels; ++i)
        list.append(QJsonObject{{"PlayAuth", true}, {"CaptureAuth", true}, {"PtzAuth", true}});
    user_auth::set(QJsonObject{{"TalkAuth", true}, {"ChnList", list}});
    std::unique_ptr<LiveWidget> view(new LiveWidget(nullptr));
    view->setGeometry(0, 0, 1280, 720);
    view->show();
    QApplication::processEvents();
    return view;
}

QJsonObject command(LiveWidget *view, int code, const QJsonObject &data = {})
{
    return view->handleRequest(QJsonObject{{"Module", 0}, {"Command", code}, {"Data", data}});
}

uint64_t framesIn(VideoWnd *tile)
{
    playsdk_inspect::port_stats s;
    return playsdk_inspect::stats(tile->playPort(), &s) ? s.frames_in : 0;
}

uint64_t displayed(VideoWnd *tile)
{
    playsdk_inspect::port_stats s;
    return playsdk_inspect::stats(tile->playPort(), &s) ? s.frames_displayed : 0;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Command 100 until every one of the 16 tiles displayed a picture.
void BM_LiveStartToFirstPicture(benchmark::State &state)
{
    recorder_program recorder(16);
    if (!recorder.port()) {
        state.SkipWithError("no recorder");
        return;
    }
    auto view = makeView(recorder.port(), 16);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        command(view.get(), 100);
        state.counters["command_ms"] = double(t.elapsed());
        std::map<VideoWnd *, uint64_t> base;
        for (VideoWnd *tile : view->wnds())
            base[tile] = displayed(tile);
        std::map<VideoWnd *, uint64_t> baseIn;
        for (VideoWnd *tile : view->wnds())
            baseIn[tile] = framesIn(tile);
        bool all = false;
        qint64 inMs = -1;
        while (!all && t.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            all = true;
            bool allIn = true;
            for (const auto &b : base) {
                all = all && displayed(b.first) > b.second;
                allIn = allIn && framesIn(b.first) > baseIn[b.first];
            }
            if (allIn && inMs < 0)
                inMs = t.elapsed();
        }
        state.counters["frames_in_ms"] = double(inMs);
        state.SetIterationTime(t.elapsed() / 1000.0);
        if (!all)
            state.SkipWithError("a tile showed no picture within 10 s");
        command(view.get(), 101);
        pump(300);
    }
}
BENCHMARK(BM_LiveStartToFirstPicture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// CPU of the whole client side while 36 tiles play. A cell of the 6 x 6 grid
// is below half the grid, so the live view asks for sub streams: the
// stand-in's are 320x180; with sub_as_main it sends its 640x360 main-stream
// pictures there instead, the 360p case.
void live36(benchmark::State &state, bool sub_as_main)
{
    recorder_program recorder(36, sub_as_main);
    if (!recorder.port()) {
        state.SkipWithError("no recorder");
        return;
    }
    auto view = makeView(recorder.port(), 36);
    command(view.get(), 100);
    command(view.get(), 200, {{"SplitNum", 36}});
    pump(3000); // connections up, decoders warm
    double cores = 0;
    uint64_t decoded = 0, drawn = 0;
    for (auto _ : state) {
        std::map<VideoWnd *, uint64_t> in0, shown0;
        for (VideoWnd *tile : view->wnds()) {
            in0[tile] = framesIn(tile);
            shown0[tile] = displayed(tile);
        }
        const double cpu0 = processCpuSeconds();
        QElapsedTimer t;
        t.start();
        pump(10000);
        cores = (processCpuSeconds() - cpu0) / (t.elapsed() / 1000.0);
        state.SetIterationTime(t.elapsed() / 1000.0);
        for (VideoWnd *tile : view->wnds()) {
            decoded += framesIn(tile) - in0[tile];
            drawn += displayed(tile) - shown0[tile];
        }
    }
    state.counters["cores"] = cores;
    // In the measured stretch: frames fed to the tiles and pictures shown
    // (36 x 25 a second when every picture is drawn).
    state.counters["frames_in"] = double(decoded);
    state.counters["frames_displayed"] = double(drawn);
    state.counters["displayed_share"] = decoded ? double(drawn) / double(decoded) : 0;
    command(view.get(), 101);
}

void BM_Live36SubStreams320x180Cpu(benchmark::State &state)
{
    live36(state, false);
}
BENCHMARK(BM_Live36SubStreams320x180Cpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_Live36Streams640x360Cpu(benchmark::State &state)
{
    live36(state, true);
}
BENCHMARK(BM_Live36Streams640x360Cpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    bench_ns::enter_or_warn("bench_live");
    test_support::x_server x("1280x1024x24");
    if (!x.ok())
        return 1;
    qputenv("DISPLAY", x.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
