// CPU seconds per received MB with 16 clients opened through the exported
// functions (Kuvo_RTSPClient_Open_Ex, TCP interleaved) on one GStreamer RTSP
// server, beside one client driven directly (CRtspClient) on the same
// stream. Reports "cpu_s_per_MB" for each and, for the 16, "vs_single" (their
// figure over the single client's; the goal is at most 1.1).
#include "client/rtsp/CRtspClient.h"
#include "client/rtsp/Kuvo_RTSPClient.h"
#include <client/common/kuvo_frame_hdr.h>

#include "bench_process.h"
#include "rtsp_bench_stream.h"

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

using bench_rtsp::report;
using bench_rtsp::RtspBenchStream;

// Shorter than kClipSeconds, so the clip does not run out while a client is still being timed.
constexpr int kSeconds = 6;
constexpr int kClipSeconds = 10;
constexpr int kClients = 16;

// CPU time of this whole process, the clients' threads included. The RTSP server is a separate
// process, so its work is left out.
double cpu_seconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return bench_rtsp::cpu_seconds(r);
}

// A 720p clip at about 4 Mbit/s.
RtspBenchStream &stream()
{
    // Built by whichever benchmark calls first and then shared. Both call it before their first
    // CPU reading, so setting up the stream is not part of any figure.
    static RtspBenchStream s({"bench_rtsp_api_",
                              "testsrc2=size=1280x720:rate=25,noise=alls=8:allf=t", kClipSeconds,
                              "4M", "2"});
    return s;
}

// Stays 0 when the single client did not run or received nothing; "vs_single" is then left out.
double g_singleCpuPerMB = 0;

struct Received
{
    // Atomic because the callbacks add to it while the benchmark's thread sleeps.
    std::atomic<int64_t> bytes{0};

    static int Plain(int, int type, int, int value, void *, int len, void *context)
    {
        // Counts the payload without the header in front of it. A buffer no longer than the header
        // adds nothing, so the difference is never negative.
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

void BM_SingleClient(benchmark::State &state)
{
    RtspBenchStream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Declared before the client, which holds its address, so it is destroyed after it.
        Received r;
        CRtspClient client;
        client.SetHandle(0x100);
        client.SetCallback(&Received::Plain, &r);
        // Read before Open and again after Stop, so connecting and shutting down are part of the
        // cost.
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
    // 0.5 CPU seconds for 10,000,000 bytes give 0.05 per MB; a MB is 1e6 bytes here.
    if (bytes > 0)
        g_singleCpuPerMB = cpu / (static_cast<double>(bytes) / 1e6);
}

void BM_ExportedClients16(benchmark::State &state)
{
    RtspBenchStream &s = stream();
    if (s.Port() == 0) {
        state.SkipWithError("GStreamer's RTSP server did not start");
        return;
    }
    Kuvo_RTSPClient_Init(0);
    double cpu = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Sized once and never grown, because each client keeps the address of its own element.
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
        // Every client is closed before the byte counts are summed and before r goes away at the
        // end of the iteration.
        for (int h : handles)
            Kuvo_RTSPClient_Close(h);
        cpu += cpu_seconds() - before;
        for (auto &x : r)
            bytes += x.bytes;
    }
    report(state, cpu, bytes);
    // Both figures are per MB, so the larger total of 16 clients cancels out: 0.055 over 0.05 is
    // 1.1.
    if (g_singleCpuPerMB > 0 && bytes > 0)
        state.counters["vs_single"] = cpu / (static_cast<double>(bytes) / 1e6) / g_singleCpuPerMB;
}

// Registered first so that its figure exists when the 16 clients are compared with it. Real time
// is used because the benchmark's thread mostly sleeps.
BENCHMARK(BM_SingleClient)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ExportedClients16)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
