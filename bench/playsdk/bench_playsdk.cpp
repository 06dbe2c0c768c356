// Decode-and-draw cost of the playback SDK stand-in, beside Debian's ffmpeg
// decoding the same clip with one thread. Run by hand, pinned so that both
// sides share the same cores (ffmpeg inherits the affinity):
//   taskset -c 6,7 build/bench/bench_playsdk
// It draws into real X11 windows of a private Xvfb (the X server's own time
// counted too) in a network namespace of its own; with
// QT_QPA_PLATFORM=offscreen it draws into widgets instead.
// Both sides are counted per frame beyond start-up, in CPU time: the SDK
// runs the clip once unmeasured and then kMeasuredPasses more times on the
// same stream, measured; ffmpeg decodes the clip once and 1 + kMeasuredPasses
// times over (the file repeated), and the difference is its cost of the same
// number of further passes. Each iteration is one such pair, the order of
// the two sides alternating from one iteration to the next, so that both
// meet the same load of the machine; the counters are the medians over the
// pairs.
// Counters: cpu_ms_per_frame (all threads of the SDK), x_server_ms_per_frame,
// ffmpeg_ms_per_frame (ffmpeg's user + system time per frame of the further
// passes), ratio = (SDK + X server) / ffmpeg (target <= 1.3), ratio_min and
// ratio_max over the pairs, ratio_of_medians (the sides' medians), pictures_drawn and drawn_share
// (pictures drawn of those decoded in the measured passes; a live display fed faster than it draws
// leaves some out), and for the 36-port case cores_at_25fps (target < 4).
#include "platform/playsdk/playsdk_inspect.h"
#include "platform/playsdk/z7_play_sdk.h"

#include "../bench_netns.h"
#include "clip_maker.h"
#include "sdk_helpers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace playsdk_test;

namespace {

// Passes of the clip measured on each side: more passes make the difference
// of ffmpeg's two runs stand further above the noise of either.
constexpr int kMeasuredPasses = 2;

// With LUMI_BENCH_PERF_CTL naming perf record's control fifo (and
// LUMI_BENCH_PERF_ACK its acknowledgement fifo), a `perf record -D -1
// --control fifo:CTL,ACK` of this program samples the measured passes only.
void perf_control(const char *command)
{
    const char *ctl = std::getenv("LUMI_BENCH_PERF_CTL");
    if (!ctl || !*ctl)
        return;
    std::ofstream(ctl) << command << std::endl;
    if (const char *ack = std::getenv("LUMI_BENCH_PERF_ACK")) {
        std::ifstream a(ack);
        std::string line;
        std::getline(a, line);
    }
}

double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

pid_t g_x_server = -1;

// User + system time of the X server we draw into; 0 without one.
double x_server_cpu_seconds()
{
    if (g_x_server <= 0)
        return 0;
    std::ifstream f("/proc/" + std::to_string(g_x_server) + "/stat");
    std::string line;
    std::getline(f, line);
    // Fields after the command name (which ends with ')'): utime is the 12th, stime the 13th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
        if (i >= 12)
            ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// A private Xvfb with a 1080p screen; its display number comes through a pipe.
pid_t start_x_server(std::string *display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t got = 0;
    while (got < ssize_t(sizeof buf) - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - size_t(got));
        if (n <= 0)
            break;
        got += n;
        if (std::memchr(buf, '\n', size_t(got)))
            break;
    }
    close(fds[0]);
    if (got <= 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    return pid;
}

// ffmpeg's own user + system time for decoding a file with one thread.
double ffmpeg_seconds(const QString &file)
{
    const test_support::run_result r = test_support::run(
        "ffmpeg", {"-hide_banner", "-benchmark", "-threads", "1", "-i", file, "-f", "null", "-"},
        120000);
    const QRegularExpression re("utime=([0-9.]+)s stime=([0-9.]+)s");
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(r.out + r.err));
    return m.hasMatch() ? m.captured(1).toDouble() + m.captured(2).toDouble() : 0;
}

// The clip's raw stream `times` times over: it starts with its parameter
// sets and a key frame, so each copy decodes as a further pass of the same
// stream.
QString repeated_file(const clip &c, int times)
{
    const QString out = c.file + QString(".x%1").arg(times);
    if (!QFile::exists(out)) {
        QFile in(c.file);
        QFile f(out);
        if (!in.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly))
            return QString();
        const QByteArray data = in.readAll();
        for (int i = 0; i < times; ++i)
            f.write(data);
    }
    return out;
}

// ffmpeg's time for kMeasuredPasses more passes of the clip: start-up and
// the decoder's warm-up are in both runs and cancel out.
double ffmpeg_marginal_seconds(const clip &c)
{
    const QString more = repeated_file(c, 1 + kMeasuredPasses);
    if (more.isEmpty())
        return 0;
    const double once = ffmpeg_seconds(c.file);
    const double all = ffmpeg_seconds(more);
    return once > 0 && all > once ? all - once : 0;
}

struct run_result
{
    double cpu_s = 0;
    double x_server_s = 0;
    uint64_t frames = 0;
    uint64_t drawn = 0;
    double first_pass_s = 0; // SDK and X server, the stream's first pass
};

// Feeds the clip to every port and waits until each has shown all of it.
void feed_all(const std::vector<std::unique_ptr<open_port>> &open,
              const std::vector<QByteArray> &frames, uint64_t settled_at)
{
    std::vector<std::thread> feeders;
    for (const auto &p : open)
        feeders.emplace_back([&frames, port = p->port()] { feed(port, frames); });
    for (std::thread &t : feeders)
        t.join();
    wait_events(
        [&] {
            for (const auto &p : open) {
                if (!p->settled(settled_at))
                    return false;
            }
            return true;
        },
        600000);
}

// Feeds the clip to `ports` ports, each drawn into its own tile of the size
// (none when the size is empty). The clip runs once unmeasured, so the
// decoders' picture pools and the drawing memory are in place, then
// kMeasuredPasses more times, continuing the stream, measured.
run_result decode_and_draw(const clip &c, int ports, QSize tile_size)
{
    std::vector<std::unique_ptr<QWidget>> tiles;
    std::vector<std::unique_ptr<open_port>> open;
    const int per_row = std::max(1, 1920 / std::max(1, tile_size.width()));
    for (int i = 0; i < ports; ++i) {
        tiles.push_back(std::make_unique<QWidget>());
        tiles.back()->setGeometry(i % per_row * tile_size.width(), i / per_row * tile_size.height(),
                                  tile_size.width(), tile_size.height());
        tiles.back()->setAttribute(Qt::WA_NativeWindow);
        tiles.back()->show();
        open.push_back(
            std::make_unique<open_port>(tile_size.isEmpty() ? 0 : tiles.back()->winId()));
    }
    wait_events([] { return true; });
    const uint64_t n = c.frames.size();
    const double first0 = process_cpu_seconds() + x_server_cpu_seconds();
    feed_all(open, c.frames, n);
    const double first_pass_s = process_cpu_seconds() + x_server_cpu_seconds() - first0;
    uint64_t drawn0 = 0;
    for (auto &p : open)
        drawn0 += p->stats().frames_drawn;

    std::vector<std::vector<QByteArray>> again;
    for (int pass = 1; pass <= kMeasuredPasses; ++pass)
        again.push_back(wrap_units(c, uint32_t(n * pass)));
    const double cpu0 = process_cpu_seconds();
    const double x0 = x_server_cpu_seconds();
    perf_control("enable");
    for (int pass = 1; pass <= kMeasuredPasses; ++pass)
        feed_all(open, again[size_t(pass - 1)], n * uint64_t(pass + 1));
    perf_control("disable");
    run_result r;
    r.cpu_s = process_cpu_seconds() - cpu0;
    r.x_server_s = x_server_cpu_seconds() - x0;
    for (auto &p : open)
        r.drawn += p->stats().frames_drawn;
    r.drawn -= drawn0;
    r.first_pass_s = first_pass_s;
    r.frames = uint64_t(ports) * n * kMeasuredPasses;
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One iteration's pair: ffmpeg's marginal pass beside the SDK's.
struct paired
{
    double sdk_ms = 0;
    double x_ms = 0;
    double ffmpeg_ms = 0;
    double first_pass_ms = 0;
    double drawn = 0;
    double drawn_share = 0;
};

void report(benchmark::State &state, const std::vector<paired> &runs, int ports)
{
    std::vector<double> sdk, x, ff, ratio, first, drawn, share;
    for (const paired &p : runs) {
        sdk.push_back(p.sdk_ms);
        x.push_back(p.x_ms);
        ff.push_back(p.ffmpeg_ms);
        drawn.push_back(p.drawn);
        share.push_back(p.drawn_share);
        if (p.ffmpeg_ms > 0) {
            ratio.push_back((p.sdk_ms + p.x_ms) / p.ffmpeg_ms);
            // The stream's first pass, which also pays for fresh picture and
            // shared memory pages and the decoders' start.
            first.push_back(p.first_pass_ms / p.ffmpeg_ms);
        }
    }
    state.counters["cpu_ms_per_frame"] = median(sdk);
    state.counters["x_server_ms_per_frame"] = median(x);
    state.counters["ffmpeg_ms_per_frame"] = median(ff);
    state.counters["ratio"] = median(ratio);
    // The sides' own medians set against each other: steadier than the
    // pairs' ratios when one run of either side met a burst of load.
    state.counters["ratio_of_medians"] =
        median(ff) > 0 ? (median(sdk) + median(x)) / median(ff) : 0;
    state.counters["ratio_min"] = ratio.empty() ? 0 : *std::min_element(ratio.begin(), ratio.end());
    state.counters["ratio_max"] = ratio.empty() ? 0 : *std::max_element(ratio.begin(), ratio.end());
    state.counters["first_pass_ratio"] = median(first);
    state.counters["cores_at_25fps"] = (median(sdk) + median(x)) / 1000 * 25 * ports;
    // Pictures drawn of those decoded (a live display that falls behind skips some).
    state.counters["pictures_drawn"] = median(drawn);
    state.counters["drawn_share"] = median(share);
}

void run_case(benchmark::State &state, const clip &c, int ports, QSize tile_size)
{
    if (c.frames.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    std::vector<paired> runs;
    bool ffmpeg_first = true;
    for (auto _ : state) {
        double ff = 0;
        run_result r;
        if (ffmpeg_first)
            ff = ffmpeg_marginal_seconds(c);
        r = decode_and_draw(c, ports, tile_size);
        if (!ffmpeg_first)
            ff = ffmpeg_marginal_seconds(c);
        ffmpeg_first = !ffmpeg_first;
        state.SetIterationTime(r.cpu_s + r.x_server_s);
        paired p;
        p.sdk_ms = r.cpu_s * 1000 / double(r.frames);
        p.x_ms = r.x_server_s * 1000 / double(r.frames);
        p.ffmpeg_ms = ff * 1000 / double(c.frames.size() * kMeasuredPasses);
        // The first pass fed each port the clip once.
        p.first_pass_ms = r.first_pass_s * 1000 / double(r.frames / kMeasuredPasses);
        p.drawn = double(r.drawn);
        p.drawn_share = double(r.drawn) / double(r.frames);
        runs.push_back(p);
    }
    report(state, runs, ports);
}

// Synthetic pictures compress far better than a camera's: this one decodes
// about as fast as the pictures can be drawn, the worst case for the ratio.
void BM_H264_1080p_OnePort(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, "testsrc2", 1920, 1080, 100);
    run_case(state, c, 1, QSize(1920, 1080));
}
BENCHMARK(BM_H264_1080p_OnePort)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Sensor noise over moving content, as a camera sends it.
const char kCameraLike[] = "testsrc2=size=1920x1080:rate=25[a];[a]noise=alls=10:allf=t+u[out0]";

void BM_H264_1080p_CameraLike_OnePort(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, kCameraLike, 1920, 1080, 100);
    run_case(state, c, 1, QSize(1920, 1080));
}
BENCHMARK(BM_H264_1080p_CameraLike_OnePort)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// Without a window: what decoding alone costs the SDK.
void BM_H264_1080p_DecodeOnly(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, "testsrc2", 1920, 1080, 100);
    run_case(state, c, 1, QSize());
}
BENCHMARK(BM_H264_1080p_DecodeOnly)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_H264_360p_36Ports(benchmark::State &state)
{
    static const clip c = make_clip(codec::h264, "testsrc2", 640, 360, 100);
    // Tiles of a 6 x 6 grid on a 1920 x 1080 screen.
    run_case(state, c, 36, QSize(320, 180));
}
BENCHMARK(BM_H264_360p_36Ports)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench_ns::enter_or_warn("bench_playsdk");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "xcb") {
        std::string display;
        g_x_server = start_x_server(&display);
        if (g_x_server < 0) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", display.c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (g_x_server > 0) {
        kill(g_x_server, SIGTERM);
        waitpid(g_x_server, nullptr, 0);
    }
    return 0;
}
