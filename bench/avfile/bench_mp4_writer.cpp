// Our MP4 writer against `ffmpeg -c copy` writing the same H.264 frames into a
// memory-backed folder. Prints MB/s and frames/s per case and the ratio.
#include "client/avfile/avfile_writer.h"
#include "client/avfile/media_fixture.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// At 30 frames/s this is 250 s of video.
constexpr int kFrames = 7500;
// The encoded clip is sent this many times, so that ffmpeg's start-up (about
// half a second here) stays under 5% of its run. LUMI_BENCH_MP4_REPEAT overrides.
int g_repeat = 40;

struct fixture
{
    // Removes the folder and the files in it when the fixture is deleted.
    QTemporaryDir dir{"/dev/shm/lumi-bench-mp4-XXXXXX"};
    std::vector<std::vector<uint8_t>> video; // header + payload
    std::vector<std::vector<uint8_t>> audio;
    QString annexb;
    size_t bytes = 0;
};

// Created by prepare() and deleted at the end of main(); the benchmarks use it unchecked.
fixture *g_fix = nullptr;
// Mean seconds per iteration. Zero means that the case did not run, for example because a filter
// left it out, and main() then skips the lines that need it.
double g_ours_s = 0, g_ffmpeg_s = 0;

// Sets the start code and payload length itself, so callers fill in only the other header fields.
std::vector<uint8_t> make(const kuvo_frame_hdr &h, const char *data, size_t size)
{
    std::vector<uint8_t> b(sizeof h + size);
    kuvo_frame_hdr hdr = h;
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_len = uint32_t(size);
    std::memcpy(b.data(), &hdr, sizeof hdr);
    std::memcpy(b.data() + sizeof hdr, data, size);
    return b;
}

bool prepare()
{
    g_fix = new fixture;
    // Without B-frames the stored order is also the display order, so timestamps can rise by a
    // fixed step per frame.
    const auto frames = media_fixture::encode_video(
        g_fix->dir.path(), "bench", "libx264", 640, 360, kFrames,
        {"-preset", "ultrafast", "-b:v", "2400k", "-g", "50", "-bf", "0"});
    // report() counts kFrames per repetition, so a shorter clip would falsify the figures.
    if (frames.size() != size_t(kFrames))
        return false;
    g_fix->annexb = g_fix->dir.filePath("repeated.h264");
    QFile repeated(g_fix->annexb);
    if (!repeated.open(QIODevice::WriteOnly))
        return false;
    for (int r = 0; r < g_repeat; ++r)
        for (const auto &f : frames)
            repeated.write(f.annexb);
    repeated.close();
    for (size_t i = 0; i < frames.size(); ++i) {
        kuvo_frame_hdr h{};
        h.frame_type = frames[i].key ? KUVO_FRAME_I : KUVO_FRAME_P;
        h.frame_no = uint32_t(i);
        h.width = 640;
        h.height = 360;
        h.codec_id = KUVO_CODEC_H264;
        // 30 frames of 3000 ticks make 90000 ticks a second. write_ours() overwrites this on every
        // pass.
        h.timestamp = uint32_t(i) * 3000;
        g_fix->video.push_back(
            make(h, frames[i].annexb.constData(), size_t(frames[i].annexb.size())));
        // Video payload only, without headers or audio, so the MB/s of the audio case leaves out
        // its audio bytes.
        g_fix->bytes += size_t(frames[i].annexb.size()) * size_t(g_repeat);
    }
    const std::vector<char> pcm(320, 0x55);
    // Multiplying first keeps the integer division exact: 7500 * 25 / 30 = 6250 buffers.
    for (int j = 0; j < kFrames * 25 / 30; ++j) {
        kuvo_frame_hdr h{};
        h.frame_type = KUVO_FRAME_AUDIO;
        h.frame_no = uint32_t(j);
        h.audio = {KUVO_AUDIO_G711A, 8, 16, 1};
        g_fix->audio.push_back(make(h, pcm.data(), pcm.size()));
    }
    return true;
}

double write_ours(bool with_audio)
{
    const QByteArray path = g_fix->dir.filePath("ours.mp4").toUtf8();
    const auto t0 = std::chrono::steady_clock::now();
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    w->open(path.constData());
    size_t a = 0;
    // Runs on across repetitions, so frame numbers and timestamps keep rising while the same
    // buffers are reused. With the default 40 repetitions the last timestamp is 299999 * 3000 =
    // 899997000, which fits in 32 bits.
    uint32_t n = 0;
    for (int r = 0; r < g_repeat; ++r) {
        for (size_t i = 0; i < g_fix->video.size(); ++i, ++n) {
            auto *h = reinterpret_cast<kuvo_frame_hdr *>(g_fix->video[i].data());
            h->frame_no = n;
            h->timestamp = n * 3000;
            w->write_frame(h);
            // 25 audio frames per 30 video frames.
            while (with_audio && a * 30 < size_t(n + 1) * 25) {
                // The loop condition keeps audio in step with video: frames 0 to 4 each bring one
                // audio frame, and at n = 5 the test 5 * 30 < 150 fails, so six video frames carry
                // five audio frames.
                auto *ah = reinterpret_cast<kuvo_frame_hdr *>(
                    g_fix->audio[a % g_fix->audio.size()].data());
                ah->frame_no = uint32_t(a++);
                w->write_frame(ah);
            }
        }
    }
    // Closing is inside the timed span, so work the writer leaves until the end counts too.
    w->close();
    avfile_writer::destroy(w);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State &state, double seconds)
{
    state.counters["MB/s"] = double(g_fix->bytes) / 1e6 / seconds;
    state.counters["frames/s"] = double(kFrames) * g_repeat / seconds;
}

void BM_OursVideo(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        const double s = write_ours(false);
        state.SetIterationTime(s);
        total += s;
    }
    // Only the video-only case feeds the final ratio, because ffmpeg gets no audio either.
    g_ours_s = total / double(state.iterations());
    report(state, g_ours_s);
}

void BM_OursWithAudio(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        const double s = write_ours(true);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total / double(state.iterations()));
}

void BM_FfmpegCopy(benchmark::State &state)
{
    const QString out = g_fix->dir.filePath("ffmpeg.mp4");
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // A raw H.264 stream has no container timestamps, so the rate is given here to match the
        // 3000-tick step. -y lets each iteration overwrite the previous output.
        const auto r = test_support::run("ffmpeg",
                                         {"-v", "error", "-y", "-framerate", "30", "-f", "h264",
                                          "-i", g_fix->annexb, "-c", "copy", "-f", "mp4", out},
                                         120000);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r.exit_code != 0)
            state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(s);
        total += s;
    }
    g_ffmpeg_s = total / double(state.iterations());
    report(state, g_ffmpeg_s);
}

// Manual time makes the library use the seconds passed to SetIterationTime.
BENCHMARK(BM_OursVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OursWithAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FfmpegCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Must come before prepare(), which builds the repeated file and the byte total from g_repeat.
    // Text that is not a number gives 0 and is raised to 1.
    if (const char *r = std::getenv("LUMI_BENCH_MP4_REPEAT"))
        g_repeat = std::max(1, std::atoi(r));
    if (!prepare()) {
        std::fprintf(stderr, "could not encode the input with ffmpeg\n");
        return 1;
    }
    std::printf("input: %d frames of 640x360, %.1f MB\n", kFrames * g_repeat,
                double(g_fix->bytes) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    // Times a run that does no media work, as an estimate of the process start-up contained in
    // each copy run.
    const auto t0 = std::chrono::steady_clock::now();
    test_support::run("ffmpeg", {"-v", "error", "-version"});
    const double startup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (g_ffmpeg_s > 0)
        std::printf("ffmpeg start-up: %.2f s, %.1f%% of its run\n", startup,
                    100 * startup / g_ffmpeg_s);
    // Both sides handle the same video, so the throughput ratio is the inverse ratio of times: 2 s
    // against 0.5 s gives 4.0x.
    if (g_ours_s > 0 && g_ffmpeg_s > 0)
        std::printf("ours / ffmpeg throughput: %.1fx (goal: at least 3x)\n", g_ffmpeg_s / g_ours_s);
    delete g_fix;
    return 0;
}
