// Decode-and-draw cost of the playback SDK stand-in, beside Debian's ffmpeg
// decoding the same clip with one thread. Run by hand:
//   build/bench/bench_playsdk
// Counters: cpu_ms_per_frame (all threads of the SDK), ffmpeg_ms_per_frame
// (ffmpeg's user time), ratio (target <= 1.3), and for the 36-port case
// cores_at_25fps (target < 4).
#include "platform/playsdk/playsdk_inspect.h"
#include "platform/playsdk/z7_play_sdk.h"

#include "clip_maker.h"
#include "sdk_helpers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QRegularExpression>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <thread>

using namespace playsdk_test;

namespace {

double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ffmpeg's own user + system time for decoding the clip with one thread.
double ffmpeg_seconds(const clip &c)
{
    const test_support::run_result r = test_support::run(
        "ffmpeg", {"-hide_banner", "-benchmark", "-threads", "1", "-i", c.file, "-f", "null", "-"},
        120000);
    const QRegularExpression re("utime=([0-9.]+)s stime=([0-9.]+)s");
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(r.out + r.err));
    return m.hasMatch() ? m.captured(1).toDouble() + m.captured(2).toDouble() : 0;
}

struct run_result
{
    double cpu_s = 0;
    uint64_t frames = 0;
};

// Feeds the clip to `ports` ports, each drawn into its own tile of the size.
run_result decode_and_draw(const clip &c, int ports, QSize tile_size)
{
    std::vector<std::unique_ptr<QWidget>> tiles;
    std::vector<std::unique_ptr<open_port>> open;
    for (int i = 0; i < ports; ++i) {
        tiles.push_back(std::make_unique<QWidget>());
        tiles.back()->resize(tile_size);
        tiles.back()->setAttribute(Qt::WA_NativeWindow);
        tiles.back()->show();
        open.push_back(std::make_unique<open_port>(tiles.back()->winId()));
    }
    const double cpu0 = process_cpu_seconds();
    std::vector<std::thread> feeders;
    for (int i = 0; i < ports; ++i)
        feeders.emplace_back([&, i] { feed(open[size_t(i)]->port(), c.frames); });
    for (std::thread &t : feeders)
        t.join();
    wait_events(
        [&] {
            for (auto &p : open) {
                if (!p->settled(c.frames.size()))
                    return false;
            }
            return true;
        },
        600000);
    run_result r;
    r.cpu_s = process_cpu_seconds() - cpu0;
    r.frames = uint64_t(ports) * c.frames.size();
    return r;
}

void report(benchmark::State &state, const clip &c, const run_result &r, double ff_s, int ports)
{
    const double ours = r.cpu_s * 1000 / double(r.frames);
    const double theirs = ff_s * 1000 / double(c.frames.size());
    state.counters["cpu_ms_per_frame"] = ours;
    state.counters["ffmpeg_ms_per_frame"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["cores_at_25fps"] = ours / 1000 * 25 * ports;
}

void BM_H264_1080p_OnePort(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, "testsrc2", 1920, 1080, 100);
    if (c.frames.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const double ff = ffmpeg_seconds(c);
    run_result last;
    for (auto _ : state) {
        last = decode_and_draw(c, 1, QSize(1920, 1080));
        state.SetIterationTime(last.cpu_s);
    }
    report(state, c, last, ff, 1);
}
BENCHMARK(BM_H264_1080p_OnePort)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_H264_360p_36Ports(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, "testsrc2", 640, 360, 100);
    if (c.frames.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const double ff = ffmpeg_seconds(c);
    run_result last;
    for (auto _ : state) {
        // Tiles of a 6 x 6 grid on a 1920 x 1080 screen.
        last = decode_and_draw(c, 36, QSize(320, 180));
        state.SetIterationTime(last.cpu_s);
    }
    report(state, c, last, ff, 36);
}
BENCHMARK(BM_H264_360p_36Ports)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
