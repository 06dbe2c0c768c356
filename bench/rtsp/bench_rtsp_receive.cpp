// CPU seconds per received MB of a high-bitrate H.264 stream (1080p at about
// 20 Mbit/s) from GStreamer's RTSP server: our client over TCP interleaved and
// over UDP, beside "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" on
// the same stream for the same time, and beside GStreamer ("rtspsrc
// protocols=tcp ! rtph264depay" into a file in memory, whose size gives the
// bytes; writing it costs a copy, far below the rest). Reports
// "cpu_s_per_MB" for each and, for ours, "vs_ffmpeg" and "vs_gstreamer" (our
// figure over theirs; the goal is at most 0.5).
#include "client/rtsp/CRtspClient.h"
#include <client/common/kuvo_frame_hdr.h>

#include "bench_process.h"
#include "rtsp_bench_stream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using bench_rtsp::cpu_seconds;
using bench_rtsp::report;
using bench_rtsp::RtspBenchStream;
using bench_rtsp::spawn;

// Seconds of the stream each run receives; the clip is longer, so the server
// still sends at full rate when the run ends.
constexpr int kSeconds = 7;
constexpr int kClipSeconds = 10;

// Noise keeps x264 from compressing the test picture below the rate.
RtspBenchStream &stream()
{
    static RtspBenchStream s({"bench_rtsp_", "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t",
                              kClipSeconds, "20M", "3"});
    return s;
}

double g_ffmpegCpuPerMB = 0;
double g_gstreamerCpuPerMB = 0;

struct Received
{
    std::atomic<int64_t> bytes{0};
    std::atomic<int> frames{0};
    std::atomic<int> ended{-1};

    static int Callback(int, int type, int code, int value, void *, int len, void *context)
    {
        auto *self = static_cast<Received *>(context);
        if (type == 0 && value != 14 && len > static_cast<int>(KUVO_FRAME_HDR_SIZE)) {
            self->bytes += len - static_cast<int>(KUVO_FRAME_HDR_SIZE);
            ++self->frames;
        } else if (type == 2 && code == RTSP_EVENT_ENDED) {
            self->ended = value;
        }
        return 0;
    }
};

// RcvbufErrors of the host's UDP counters.
int64_t udp_rcvbuf_errors()
{
    std::ifstream f("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(f, line)) {
        if (line.rfind("Udp:", 0) != 0)
            continue;
        if (names.empty()) {
            names = line;
            continue;
        }
        values = line;
        break;
    }
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value) {
        if (name == "RcvbufErrors")
            return std::atoll(value.c_str());
    }
    return 0;
}

void BM_OurClient(benchmark::State &state, int transport)
{
    RtspBenchStream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    double cpu = 0;
    int64_t bytes = 0, frames = 0, drops = 0;
    for (auto _ : state) {
        Received r;
        CRtspClient client;
        client.SetHandle(1);
        client.SetCallback(&Received::Callback, &r);
        rusage before{}, after{};
        int64_t dropsBefore = udp_rcvbuf_errors();
        getrusage(RUSAGE_SELF, &before);
        if (client.Open(s.Url().c_str(), transport, "", "") != 0 || client.Start() != 0) {
            state.SkipWithError("the client did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        client.Stop();
        getrusage(RUSAGE_SELF, &after);
        cpu += cpu_seconds(after) - cpu_seconds(before);
        bytes += r.bytes;
        frames += r.frames;
        drops += udp_rcvbuf_errors() - dropsBefore;
    }
    // Datagrams the kernel dropped for a full receive buffer (all of the
    // host's UDP sockets): a frame with a lost packet is not delivered.
    state.counters["frames"] = static_cast<double>(frames);
    if (transport != RTSP_TRANSPORT_TCP)
        state.counters["udp_rcvbuf_drops"] = static_cast<double>(drops);
    report(state, cpu, bytes);
    if (g_ffmpegCpuPerMB > 0 && bytes > 0)
        state.counters["vs_ffmpeg"] = cpu / (static_cast<double>(bytes) / 1e6) / g_ffmpegCpuPerMB;
    if (g_gstreamerCpuPerMB > 0 && bytes > 0)
        state.counters["vs_gstreamer"] =
            cpu / (static_cast<double>(bytes) / 1e6) / g_gstreamerCpuPerMB;
}

// FFmpeg's received bytes: the "video:<n>kB" of its final report.
int64_t ffmpeg_video_bytes(const std::string &log)
{
    std::ifstream f(log);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    size_t at = text.rfind("video:");
    if (at == std::string::npos)
        return 0;
    return static_cast<int64_t>(std::atof(text.c_str() + at + 6) * 1024.0);
}

void BM_FFmpeg(benchmark::State &state)
{
    RtspBenchStream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    double cpu = 0;
    int64_t bytes = 0;
    std::string log = s.Dir() + "/ffmpeg.log";
    for (auto _ : state) {
        int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t pid =
            spawn({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-rtsp_transport",
                   "tcp", "-i", s.Url(), "-c", "copy", "-f", "null", "-"},
                  -1, err);
        close(err);
        if (pid < 0) {
            state.SkipWithError("ffmpeg did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        // SIGINT lets it end cleanly and print its final report.
        kill(pid, SIGINT);
        int status = 0;
        rusage r{};
        wait4(pid, &status, 0, &r);
        cpu += cpu_seconds(r);
        int64_t got = ffmpeg_video_bytes(log);
        if (got == 0) {
            state.SkipWithError("ffmpeg received nothing");
            return;
        }
        bytes += got;
    }
    report(state, cpu, bytes);
    if (bytes > 0)
        g_ffmpegCpuPerMB = cpu / (static_cast<double>(bytes) / 1e6);
}

void BM_GStreamer(benchmark::State &state)
{
    RtspBenchStream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    double cpu = 0;
    int64_t bytes = 0;
    const std::string out = s.Dir() + "/gstreamer.h264";
    for (auto _ : state) {
        std::remove(out.c_str());
        pid_t pid =
            spawn({"/usr/bin/gst-launch-1.0", "-q", "rtspsrc", "location=" + s.Url(),
                   "protocols=tcp", "!", "rtph264depay", "!", "filesink", "location=" + out},
                  -1);
        if (pid < 0) {
            state.SkipWithError("gst-launch-1.0 did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        // SIGINT stops the pipeline, which closes the file; a pipeline that
        // does not stop is killed.
        kill(pid, SIGINT);
        int status = 0;
        rusage r{};
        bool ended = false;
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = wait4(pid, &status, WNOHANG, &r) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &r);
        }
        cpu += cpu_seconds(r);
        std::ifstream f(out, std::ios::binary | std::ios::ate);
        const int64_t got = f ? static_cast<int64_t>(f.tellg()) : 0;
        if (got <= 0) {
            state.SkipWithError("GStreamer received nothing");
            return;
        }
        bytes += got;
    }
    report(state, cpu, bytes);
    if (bytes > 0)
        g_gstreamerCpuPerMB = cpu / (static_cast<double>(bytes) / 1e6);
}

} // namespace

// FFmpeg and GStreamer first: the ratios of ours need their figures.
BENCHMARK(BM_FFmpeg)->Name("ffmpeg_tcp")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GStreamer)->Name("gstreamer_tcp")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OurClient, tcp, RTSP_TRANSPORT_TCP)
    ->Name("ours_tcp")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OurClient, udp, RTSP_TRANSPORT_UDP)
    ->Name("ours_udp")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
