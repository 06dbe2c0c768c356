// CPU seconds per MB of H.264 packetised to UDP: Control 30's path (frames
// with their 36-byte header walked and sent by the video session) beside
// "ffmpeg -i clip.h264 -c copy -f rtp rtp://..." on the same frames. Reports
// "cpu_s_per_MB" for each and, for ours, "vs_ffmpeg" (our figure over
// FFmpeg's; the goal is at most 0.5).
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/kuvo_input_walk.h"
#include <client/common/kuvo_frame_hdr.h>

#include "bench_process.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench_rtsp::cpu_seconds;
using bench_rtsp::run;
using Bytes = std::vector<uint8_t>;

// A 1080p clip of about 20 Mbit/s with an access unit delimiter in front of
// every picture, in a memory-backed private folder.
struct Clip
{
    // Stays empty when no folder could be made; the destructor then has nothing to remove and the
    // benchmarks skip for want of frames.
    std::string dir, path;
    std::vector<Bytes> frames; // 36-byte header + Annex B
    size_t bytes = 0;          // payload bytes
    Clip()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/dev/shm/bench_rtp_send_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        path = dir + "/clip.h264";
        // The exit status isn't looked at: if ffmpeg leaves no file, the read below yields
        // nothing, no frame is cut and the benchmarks report "no clip".
        run({"/usr/bin/ffmpeg",
             "-hide_banner",
             "-f",
             "lavfi",
             "-i",
             "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t",
             "-t",
             "10",
             "-c:v",
             "libx264",
             "-preset",
             "ultrafast",
             "-b:v",
             "20M",
             "-maxrate",
             "20M",
             "-bufsize",
             "4M",
             "-g",
             "50",
             "-bsf:v",
             "h264_metadata=aud=insert",
             "-f",
             "h264",
             "-y",
             path},
            nullptr);
        std::ifstream f(path, std::ios::binary);
        Bytes all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Cut at each access unit delimiter (00 00 00 01 09).
        std::vector<size_t> starts;
        // Writing the bound as i + 4 < size keeps the five-byte look-ahead inside the data and
        // also holds for an empty file, where size - 4 would wrap around. The mask leaves the NAL
        // unit type, 9 being the delimiter.
        for (size_t i = 0; i + 4 < all.size(); ++i)
            if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 0 && all[i + 3] == 1 &&
                (all[i + 4] & 0x1f) == 9)
                starts.push_back(i);
        // The end of the data closes the last picture. With no delimiter found this is the only
        // entry, and the loop below makes no frame.
        starts.push_back(all.size());
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            kuvo_frame_hdr h{};
            h.start_code = KUVO_FRAME_STARTCODE;
            // Pictures 0, 50, 100 and so on get type 1, in step with the key frame interval of 50
            // given to the encoder.
            h.frame_type = k % 50 == 0 ? 1 : 9;
            h.frame_len = static_cast<uint32_t>(starts[k + 1] - starts[k]);
            h.codec_id = 8;
            // Ticks of the 90 kHz RTP video clock at 25 pictures a second: 90000 / 25 = 3600, so
            // picture 2 carries 7200.
            h.timestamp = static_cast<uint32_t>(3600 * k);
            Bytes frame(sizeof h);
            memcpy(frame.data(), &h, sizeof h);
            frame.insert(frame.end(), all.begin() + static_cast<long>(starts[k]),
                         all.begin() + static_cast<long>(starts[k + 1]));
            // Counts the payload without the 36-byte headers, so that both benchmarks divide by
            // the same number of megabytes.
            bytes += h.frame_len;
            frames.push_back(std::move(frame));
        }
    }
    ~Clip()
    {
        if (!dir.empty())
            run({"/bin/rm", "-rf", dir}, nullptr);
    }
};

// The clip is encoded on the first call and then shared by both benchmarks; its folder is removed
// when the static is destroyed at program exit.
Clip &clip()
{
    static Clip c;
    return c;
}

// A bound loopback socket nobody reads: the kernel drops what overflows it,
// so the sender's cost is measured alone.
struct Sink
{
    int fd = -1;
    uint16_t port = 0;
    Sink()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, so the system assigns a free one, which getsockname
        // then reads back.
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Sink() { close(fd); }
};

// Callback for kuvo_input_walk, with the session passed through ctx. The outcome is set to sent
// whatever SendFrame returns; its result goes back as the return value.
int send_frame(void *ctx, const KuvoInputFrame &f, int *outcome)
{
    *outcome = KUVO_INPUT_SENT;
    return static_cast<CH264RtpSession *>(ctx)->SendFrame(static_cast<int>(f.frameType), f.payload,
                                                          static_cast<int>(f.frameLen), f.timestamp,
                                                          f.timeSec, f.timeUsec, f.flags);
}

// Written by the ffmpeg benchmark and read by the other one; it stays 0 when the former was
// filtered out or skipped.
double g_ffmpeg_cpu_per_mb = 0;

void BM_FfmpegCopyToRtp(benchmark::State &state)
{
    Clip &c = clip();
    if (c.frames.empty()) {
        state.SkipWithError("no clip");
        return;
    }
    Sink sink;
    double cpu = 0, mb = 0;
    for (auto _ : state) {
        rusage r{};
        run({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-i", c.path, "-c", "copy", "-f", "rtp",
             "rtp://127.0.0.1:" + std::to_string(sink.port)},
            &r);
        // The usage covers the whole ffmpeg process, its start-up and the reading of the file
        // included.
        cpu += cpu_seconds(r);
        mb += static_cast<double>(c.bytes) / 1e6;
    }
    g_ffmpeg_cpu_per_mb = cpu / mb;
    state.counters["cpu_s_per_MB"] = g_ffmpeg_cpu_per_mb;
}

void BM_Control30ToUdp(benchmark::State &state)
{
    Clip &c = clip();
    if (c.frames.empty()) {
        state.SkipWithError("no clip");
        return;
    }
    Sink sink;
    int out = socket(AF_INET, SOCK_DGRAM, 0);
    CH264RtpSession s;
    s.AttachSockets(-1, out, -1, false, false, nullptr, nullptr);
    s.SetStreamType(0);
    s.SetPayloadType(96);
    // Address and port are both given in host byte order here, unlike the address Sink binds to.
    s.AddDestination(INADDR_LOOPBACK, sink.port, static_cast<uint16_t>(sink.port + 1), false, 0,
                     nullptr);
    double cpu = 0, mb = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        // Counts the calling thread only, so work done on other threads would not show up in the
        // figure. The record is a running total, hence the difference of two readings.
        getrusage(RUSAGE_THREAD, &before);
        for (const Bytes &f : c.frames)
            kuvo_input_walk(f.data(), static_cast<int>(f.size()), send_frame, &s);
        getrusage(RUSAGE_THREAD, &after);
        cpu += cpu_seconds(after) - cpu_seconds(before);
        mb += static_cast<double>(c.bytes) / 1e6;
    }
    close(out);
    double ours = cpu / mb;
    state.counters["cpu_s_per_MB"] = ours;
    // Left out without an ffmpeg figure, which would mean a division by zero. For example, 0.002
    // against 0.005 s per MB gives 0.4.
    if (g_ffmpeg_cpu_per_mb > 0)
        state.counters["vs_ffmpeg"] = ours / g_ffmpeg_cpu_per_mb;
}

} // namespace

// Registered first so that it runs first: the next benchmark needs its figure for the comparison.
BENCHMARK(BM_FfmpegCopyToRtp)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Control30ToUdp)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
