// CPU seconds per received MB of a high-bitrate H.264 stream (1080p at about
// 20 Mbit/s) from GStreamer's RTSP server: our client over TCP interleaved and
// over UDP, beside "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" on
// the same stream for the same time. Reports "cpu_s_per_MB" for each and, for
// ours, "vs_ffmpeg" (our figure over FFmpeg's; the goal is at most 0.5).
#include "client/device/kuvo_frame_hdr.h"
#include "client/rtsp/CRtspClient.h"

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

// Seconds of the stream each run receives; the clip is longer, so the server
// still sends at full rate when the run ends.
constexpr int kSeconds = 7;
constexpr int kClipSeconds = 10;

double cpu_seconds(const rusage &r)
{
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs a program with stdout and stderr to the given files (or inherited when
// empty); returns its pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, int out_fd, int err_fd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the benchmark, also when that is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (out_fd >= 0)
            dup2(out_fd, 1);
        if (err_fd >= 0)
            dup2(err_fd, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// A private folder with the high-bitrate clip, and GStreamer's RTSP server
// (the client tests' fixture script) serving it.
class Stream
{
public:
    Stream()
    {
        char tmpl[] = "/tmp/bench_rtsp_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_dir = tmpl;
        std::string clip = m_dir + "/clip.h264";
        // Noise keeps x264 from compressing the test picture below the rate.
        std::string filter = "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t";
        pid_t enc = spawn({"/usr/bin/ffmpeg",
                           "-hide_banner",
                           "-loglevel",
                           "error",
                           "-nostdin",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           filter,
                           "-t",
                           std::to_string(kClipSeconds),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-threads",
                           "3",
                           "-b:v",
                           "20M",
                           "-maxrate",
                           "20M",
                           "-bufsize",
                           "20M",
                           "-g",
                           "50",
                           "-bsf:v",
                           "h264_metadata=aud=insert",
                           clip},
                          -1, -1);
        int status = 0;
        if (enc < 0 || waitpid(enc, &status, 0) != enc || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return;
        // The script says "PORT <n>" once it listens, then a line per request.
        std::string log = m_dir + "/server.log";
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_server = spawn(
            {"/usr/bin/python3", RTSP_SERVER_SCRIPT, "--media", clip, "--codec", "h264"}, out, -1);
        close(out);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_server > 0 && m_port == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream f(log);
            std::string line;
            while (std::getline(f, line)) {
                if (line.rfind("PORT ", 0) == 0)
                    m_port = std::atoi(line.c_str() + 5);
            }
        }
    }
    ~Stream()
    {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        if (!m_dir.empty()) {
            std::remove((m_dir + "/clip.h264").c_str());
            std::remove((m_dir + "/ffmpeg.log").c_str());
            std::remove((m_dir + "/server.log").c_str());
            rmdir(m_dir.c_str());
        }
    }

    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/stream"; }
    int Port() const { return m_port; }
    const std::string &Dir() const { return m_dir; }

private:
    std::string m_dir;
    pid_t m_server = -1;
    int m_port = 0;
};

Stream &stream()
{
    static Stream s;
    return s;
}

double g_ffmpegCpuPerMB = 0;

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

void report(benchmark::State &state, double cpu, int64_t bytes)
{
    double mb = static_cast<double>(bytes) / 1e6;
    state.counters["MB"] = mb;
    state.counters["cpu_s"] = cpu;
    if (mb > 0)
        state.counters["cpu_s_per_MB"] = cpu / mb;
}

void BM_OurClient(benchmark::State &state, int transport)
{
    Stream &s = stream();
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
    Stream &s = stream();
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

} // namespace

// FFmpeg first: the ratios of ours need its figure.
BENCHMARK(BM_FFmpeg)->Name("ffmpeg_tcp")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OurClient, tcp, RTSP_TRANSPORT_TCP)
    ->Name("ours_tcp")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OurClient, udp, RTSP_TRANSPORT_UDP)
    ->Name("ours_udp")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
