// One analytics frame through the ring: push on the stream side, fetch and
// release on the GUI side. Target: under 5 us for a 4 KiB frame.
#include <client/video/FrameRingBuffer.h>

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cstring>
#include <vector>

static void BM_RingPushFetchRelease(benchmark::State &state)
{
    const size_t payload = size_t(state.range(0));
    std::vector<uint8_t> bytes(KUVO_FRAME_HDR_SIZE + payload, 0x5a);
    kuvo_frame_hdr header{};
    header.start_code = KUVO_FRAME_STARTCODE;
    header.frame_type = KUVO_FRAME_SMART_RULE;
    header.frame_len = uint32_t(payload);
    std::memcpy(bytes.data(), &header, sizeof header);
    const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(bytes.data());

    // The analytics overlay's ring size; frames of this size wrap now and then.
    FrameRingBuffer ring(0x40000);
    ring.init();
    for (auto _ : state) {
        ring.push(frame);
        const kuvo_frame_hdr *got = ring.fetch();
        benchmark::DoNotOptimize(got);
        ring.release(got);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    ring.deinit();
}
BENCHMARK(BM_RingPushFetchRelease)->Arg(4096 - 36)->Arg(4096);

int main(int argc, char **argv)
{
    // A wrapped frame's release logs a debug line; the program's log writer
    // is not part of what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
