// Pictures of several slices from GStreamer's RTSP server, which encodes
// with x264 for each client, so the client sees the stream from its first
// picture on: every picture handed on through the exported functions holds
// all its slices, the first one included, also when the payloader repeats
// the parameter sets in front of every slice of a key picture.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWait = 20000;
constexpr int kPictures = 50;

// The test's own reading of a frame's Annex B data, apart from the
// library's: the NAL units behind the 36-byte header and, for each slice,
// its first_mb_in_slice.
struct Slice
{
    int type;
    uint32_t firstMb;
};

// first_mb_in_slice, the first ue(v) after the NAL header byte, read over
// the unit with its emulation-prevention bytes taken out; -1 when cut short.
int64_t first_mb_in_slice(const uint8_t *nal, size_t n)
{
    std::vector<uint8_t> rbsp;
    for (size_t i = 1; i < n && rbsp.size() < 16; ++i) {
        if (i >= 3 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0)
            continue;
        rbsp.push_back(nal[i]);
    }
    size_t bit = 0;
    auto next = [&]() -> int {
        if (bit >= rbsp.size() * 8)
            return -1;
        int b = (rbsp[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    };
    int zeros = 0;
    for (int b = next(); b == 0; b = next())
        if (++zeros > 31)
            return -1;
    uint64_t v = 1;
    for (int i = 0; i < zeros; ++i) {
        int b = next();
        if (b < 0)
            return -1;
        v = v << 1 | static_cast<uint64_t>(b);
    }
    return static_cast<int64_t>(v - 1);
}

std::vector<Slice> slices_of(const std::vector<uint8_t> &frame, std::vector<int> *types)
{
    std::vector<Slice> out;
    const uint8_t *d = frame.data() + 36;
    size_t n = frame.size() - 36;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= n; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t from = starts[k];
        size_t to = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
        while (to > from && d[to - 1] == 0)
            --to; // the next start code's leading zero
        if (to <= from)
            continue;
        int type = d[from] & 0x1f;
        types->push_back(type);
        if (type == 1 || type == 5) {
            int64_t mb = first_mb_in_slice(d + from, to - from);
            out.push_back(Slice{type, mb < 0 ? UINT32_MAX : static_cast<uint32_t>(mb)});
        }
    }
    return out;
}

enum class Source {
    ServerX264, // x264enc in the server's pipeline, parameter sets in band
    Clip,       // FFmpeg's libx264 in Matroska: the sets only in the SDP
};

struct SliceCase
{
    const char *name;
    Source source;
    int transport;
    int bframes;
    bool aggregate; // the payloader's STAP-A
    // RtspDataCallback with buffers that pass to the receiver, else
    // RtspCallbackEx with the library's own buffer.
    bool ownBuffers;
    int slices;
    // The payloader sends the parameter sets in front of each slice of a
    // key picture (ServerX264 only).
    bool repeatSets;
};

// A clip of kPictures pictures of that many slices, as FFmpeg writes it into
// Matroska: the parameter sets travel out of band (the SDP's
// sprop-parameter-sets), x264's SEI in band in front of the first slice.
QString sliced_clip(const QTemporaryDir &dir, int slices, int bframes)
{
    QString path = dir.filePath("sliced.mkv");
    QProcess enc;
    enc.start("ffmpeg",
              {"-hide_banner",
               "-loglevel",
               "error",
               "-nostdin",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "testsrc2=size=320x240:rate=25:duration=" + QString::number(kPictures / 25.0),
               "-c:v",
               "libx264",
               "-preset",
               "veryfast",
               "-slices",
               QString::number(slices),
               "-bf",
               QString::number(bframes),
               "-g",
               "25",
               "-pix_fmt",
               "yuv420p",
               path});
    enc.waitForFinished(60000);
    return enc.exitCode() == 0 ? path : QString();
}

class RtspApiSlices : public testing::TestWithParam<SliceCase>
{
};

TEST_P(RtspApiSlices, EveryPictureHandedOnHoldsAllItsSlices)
{
    const SliceCase &c = GetParam();
    QTemporaryDir dir;
    QString clip;
    QStringList args;
    if (c.aggregate)
        args << "--aggregate";
    if (c.source == Source::Clip) {
        clip = sliced_clip(dir, c.slices, c.bframes);
        ASSERT_FALSE(clip.isEmpty());
    } else {
        args << "--encode-slices" << QString::number(c.slices) << "--pictures"
             << QString::number(kPictures) << "--bframes" << QString::number(c.bframes);
        if (c.repeatSets)
            args << "--repeat-sets";
    }
    GstPeer server(clip, "h264", 0, args);
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    ApiEvents ev;
    ev.keepBytes = true;
    int h = ev.Own(c.ownBuffers ? Kuvo_RTSPClient_Open_V2(server.Url().constData(), c.transport,
                                                          RTSP_OPEN_OWN_BUFFERS, &ApiEvents::V2,
                                                          nullptr, nullptr, &ev)
                                : Kuvo_RTSPClient_Open_Ex(server.Url().constData(), c.transport,
                                                          &ApiEvents::Ex, nullptr, nullptr, &ev));
    ASSERT_NE(h, 0);
    // Every picture but the last, which waits for a next one that never
    // comes: the first is handed on whole, not left out. Over UDP a picture
    // may be lost on a loaded machine; then it is left out, never cut short.
    bool allButLast = ev.WaitVideo(kPictures - 1, kWait);
    if (c.transport == RTSP_TRANSPORT_TCP) {
        EXPECT_TRUE(allButLast) << ev.VideoCount();
    }
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);

    std::lock_guard<std::mutex> lock(ev.mutex);
    int index = 0;
    bool firstSeen = false;
    size_t firstSlices = 0;
    for (const ApiEvents::Frame &f : ev.frames) {
        if (f.kind != 2)
            continue;
        ASSERT_GE(f.bytes.size(), 36u);
        std::vector<int> types;
        std::vector<Slice> s = slices_of(f.bytes, &types);
        std::string units;
        for (int t : types)
            units += std::to_string(t) + " ";
        SCOPED_TRACE("picture " + std::to_string(index) + " (frame_no " +
                     std::to_string(f.frameNo) + "), NAL units " + units);
        if (!firstSeen)
            firstSlices = s.size();
        ASSERT_EQ(s.size(), static_cast<size_t>(c.slices));
        EXPECT_EQ(s[0].firstMb, 0u);
        for (size_t i = 1; i < s.size(); ++i) {
            EXPECT_GT(s[i].firstMb, s[i - 1].firstMb) << "slice " << i;
            EXPECT_EQ(s[i].type, s[0].type) << "slice " << i;
        }
        if (!firstSeen) {
            // The stream's first picture: a key picture with its sets.
            firstSeen = true;
            EXPECT_EQ(f.frameType, 1u);
            EXPECT_EQ(s[0].type, 5);
        }
        ++index;
    }
    EXPECT_GE(index, kPictures - 2);
    std::printf("[ pictures ] %d of %d handed on, each checked for its %d slices; the first "
                "held %zu\n",
                index, kPictures, c.slices, firstSlices);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiSlices,
    testing::Values(
        SliceCase{"ServerX264Udp", Source::ServerX264, RTSP_TRANSPORT_UDP, 0, false, false, 5,
                  false},
        SliceCase{"ServerX264Tcp", Source::ServerX264, RTSP_TRANSPORT_TCP, 0, false, false, 5,
                  false},
        SliceCase{"ServerX264TcpAggregated", Source::ServerX264, RTSP_TRANSPORT_TCP, 0, true, false,
                  5, false},
        SliceCase{"ServerX264BFramesTcp", Source::ServerX264, RTSP_TRANSPORT_TCP, 2, false, false,
                  5, false},
        SliceCase{"RepeatedSets3SlicesTcp", Source::ServerX264, RTSP_TRANSPORT_TCP, 0, false, false,
                  3, true},
        SliceCase{"RepeatedSets5SlicesTcp", Source::ServerX264, RTSP_TRANSPORT_TCP, 0, false, false,
                  5, true},
        SliceCase{"RepeatedSets6SlicesTcp", Source::ServerX264, RTSP_TRANSPORT_TCP, 0, false, false,
                  6, true},
        SliceCase{"RepeatedSets5SlicesUdp", Source::ServerX264, RTSP_TRANSPORT_UDP, 0, false, false,
                  5, true},
        SliceCase{"RepeatedSets5SlicesTcpAggregated", Source::ServerX264, RTSP_TRANSPORT_TCP, 0,
                  true, false, 5, true},
        SliceCase{"ClipUdp", Source::Clip, RTSP_TRANSPORT_UDP, 0, false, false, 5, false},
        SliceCase{"ClipTcp", Source::Clip, RTSP_TRANSPORT_TCP, 0, false, false, 5, false},
        SliceCase{"ClipTcpAggregated", Source::Clip, RTSP_TRANSPORT_TCP, 0, true, false, 5, false},
        SliceCase{"ClipBFramesTcp", Source::Clip, RTSP_TRANSPORT_TCP, 2, false, false, 5, false},
        SliceCase{"ClipBFramesUdpOwnBuffers", Source::Clip, RTSP_TRANSPORT_UDP, 2, false, true, 5,
                  false}),
    [](const testing::TestParamInfo<SliceCase> &i) { return std::string(i.param.name); });

} // namespace
