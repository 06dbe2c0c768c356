// A tile's own work per video frame on the stream thread (routing, the port
// read, the clock read), with the SDK replaced by stubs. Target: under 1 us.
#include "client/video/VideoWnd.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<unsigned char> frameOf(uint32_t type)
{
    std::vector<unsigned char> f(36 + 4096, 0x5a);
    auto *hdr = reinterpret_cast<kuvo_frame_hdr *>(f.data());
    hdr->start_code = KUVO_FRAME_STARTCODE;
    hdr->frame_type = type;
    hdr->frame_len = 4096;
    hdr->width = 640;
    hdr->height = 360;
    hdr->codec_id = KUVO_CODEC_H264;
    hdr->logo_mark[0] = hdr->logo_mark[1] = hdr->logo_mark[2] = 0;
    return f;
}

void BM_InputFrameVideo(benchmark::State &state)
{
    VideoWnd tile(0, 0, nullptr);
    tile.setChn(0);
    tile.openStream();
    const std::vector<unsigned char> f = frameOf(state.range(0));
    const auto *hdr = reinterpret_cast<const kuvo_frame_hdr *>(f.data());
    for (auto _ : state)
        tile.inputFrame(FLINK_STREAM_MAIN, hdr);
    tile.closeStream(true);
}
// A P frame (counted for the no-video check) and a type-15 frame (not counted).
BENCHMARK(BM_InputFrameVideo)->Arg(9)->Arg(15)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
