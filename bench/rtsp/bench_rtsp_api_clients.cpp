// CPU seconds per received MB with 16 clients opened through the exported
// functions (Kuvo_RTSPClient_Open_Ex, TCP interleaved) on one GStreamer RTSP
// server, beside one client driven directly (CRtspClient) on the same
// stream. Reports "cpu_s_per_MB" for each and, for the 16, "vs_single" (their
// figure over the single client's; the goal is at most 1.1).
#include "client/device/kuvo_frame_hdr.h"
#include "client/rtsp/CRtspClient.h"
#include "client/rtsp/Kuvo_RTSPClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSeconds = 6;
constexpr int kClipSeconds = 10;
constexpr int kClients = 16;

double cpu_seconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

pid_t spawn(const std::vector<std::string> &argv, int out_fd)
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
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// A 720p clip at about 4 Mbit/s in a private folder, served by the client
// tests' GStreamer fixture script.
class Stream
{
public:
    Stream()
    {
        char tmpl[] = "/tmp/bench_rtsp_api_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_dir = tmpl;
        std::string clip = m_dir + "/clip.h264";
        pid_t enc = spawn({"/usr/bin/ffmpeg",
                           "-hide_banner",
                           "-loglevel",
                           "error",
                           "-nostdin",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=1280x720:rate=25,noise=alls=8:allf=t",
                           "-t",
                           std::to_string(kClipSeconds),
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-threads",
                           "2",
                           "-b:v",
                           "4M",
                           "-maxrate",
                           "4M",
                           "-bufsize",
                           "4M",
                           "-g",
                           "50",
                           "-bsf:v",
                           "h264_metadata=aud=insert",
                           clip},
                          -1);
        int status = 0;
        if (enc < 0 || waitpid(enc, &status, 0) != enc || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return;
        std::string log = m_dir + "/server.log";
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_server = spawn(
            {"/usr/bin/python3", RTSP_SERVER_SCRIPT, "--media", clip, "--codec", "h264"}, out);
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
            std::remove((m_dir + "/server.log").c_str());
            rmdir(m_dir.c_str());
        }
    }

    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/stream"; }
    int Port() const { return m_port; }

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

double g_singleCpuPerMB = 0;

struct Received
{
    std::atomic<int64_t> bytes{0};

    static int Plain(int, int type, int, int value, void *, int len, void *context)
    {
        if (type == 0 && value != 14 && len > static_cast<int>(KUVO_FRAME_HDR_SIZE))
            static_cast<Received *>(context)->bytes += len - static_cast<int>(KUVO_FRAME_HDR_SIZE);
        return 0;
    }
    static int Ex(int, int kind, void *, int len, void *context)
    {
        if (kind == 2 && len > static_cast<int>(KUVO_FRAME_HDR_SIZE))
            static_cast<Received *>(context)->bytes += len - static_cast<int>(KUVO_FRAME_HDR_SIZE);
        return 0;
    }
};

void report(benchmark::State &state, double cpu, int64_t bytes)
{
    double mb = static_cast<double>(bytes) / 1e6;
    state.counters["MB"] = mb;
    state.counters["cpu_s"] = cpu;
    if (mb > 0)
        state.counters["cpu_s_per_MB"] = cpu / mb;
}

void BM_SingleClient(benchmark::State &state)
{
    Stream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        Received r;
        CRtspClient client;
        client.SetHandle(0x100);
        client.SetCallback(&Received::Plain, &r);
        double before = cpu_seconds();
        if (client.Open(s.Url().c_str(), RTSP_TRANSPORT_TCP, "", "") != 0 || client.Start() != 0) {
            state.SkipWithError("the client did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        client.Stop();
        cpu += cpu_seconds() - before;
        bytes += r.bytes;
    }
    report(state, cpu, bytes);
    if (bytes > 0)
        g_singleCpuPerMB = cpu / (static_cast<double>(bytes) / 1e6);
}

void BM_ExportedClients16(benchmark::State &state)
{
    Stream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    Kuvo_RTSPClient_Init(0);
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        std::vector<Received> r(kClients);
        std::vector<int> handles;
        double before = cpu_seconds();
        for (int i = 0; i < kClients; ++i) {
            int h = Kuvo_RTSPClient_Open_Ex(s.Url().c_str(), RTSP_TRANSPORT_TCP, &Received::Ex,
                                            nullptr, nullptr, &r[i]);
            if (h == 0) {
                state.SkipWithError("an open failed");
                return;
            }
            handles.push_back(h);
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        for (int h : handles)
            Kuvo_RTSPClient_Close(h);
        cpu += cpu_seconds() - before;
        for (auto &x : r)
            bytes += x.bytes;
    }
    report(state, cpu, bytes);
    if (g_singleCpuPerMB > 0 && bytes > 0)
        state.counters["vs_single"] = cpu / (static_cast<double>(bytes) / 1e6) / g_singleCpuPerMB;
}

BENCHMARK(BM_SingleClient)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExportedClients16)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
