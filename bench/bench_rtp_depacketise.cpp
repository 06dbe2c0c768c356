// CPU time of the H.264/H.265 depacketisers per MB of RTP payload: the
// stand-in's main clips, packetised once (FU-A / H.265 FU at 1400 bytes and
// STAP-A), fed to one session per run. Reports "cpu_s_per_MB".
#include "../tests/client/rtsp/rtp_fixture.h"

#include "client/rtsp/CH264RtpSession.h"

#include <benchmark/benchmark.h>

namespace {

int count_sink(void *, int, int, int, int, uint8_t *, int length, void *user)
{
    *static_cast<int64_t *>(user) += length;
    return 0;
}

void run(benchmark::State &state, const char *clipName, bool h265, Pack pack)
{
    std::vector<AccessUnit> aus = load_clip(clipName, h265);
    RtpOptions o;
    o.mtu = 1400;
    std::vector<RtpPacket> packets = packetise(aus, h265, pack, o);
    int64_t payload = 0;
    for (const RtpPacket &p : packets)
        payload += static_cast<int64_t>(p.data.size());
    int64_t delivered = 0;
    for (auto _ : state) {
        CH264RtpSession s;
        s.SetStreamType(h265 ? 7 : 0);
        s.SetPayloadType(96);
        s.SetSink(nullptr, count_sink, &delivered);
        for (const RtpPacket &p : packets)
            s.DealRecvPacket(p.data.data(), static_cast<int>(p.data.size()));
    }
    state.SetBytesProcessed(state.iterations() * payload);
    state.counters["cpu_s_per_MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(payload) / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(delivered);
}

void BM_H264FuA(benchmark::State &s)
{
    run(s, "ch0_main.h264", false, Pack::Single);
}
void BM_H264StapA(benchmark::State &s)
{
    run(s, "ch0_main.h264", false, Pack::StapA);
}
void BM_H265Fu(benchmark::State &s)
{
    run(s, "ch0_main.h265", true, Pack::Single);
}

BENCHMARK(BM_H264FuA);
BENCHMARK(BM_H264StapA);
BENCHMARK(BM_H265Fu);

} // namespace

BENCHMARK_MAIN();
