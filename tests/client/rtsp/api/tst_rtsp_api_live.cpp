// Live streams from GStreamer's RTSP server through the exported functions:
// each callback style, both codecs and transports, the events around a
// stream, B frames, and a re-open after the server was killed and started
// again on its port.
#include "api_events.h"
#include "api_peers.h"

#include "client/rtsp/Kuvo_RTSPClient.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// Each test starts a GstPeer, passes its address to open_style with an ApiEvents object as user
// pointer, waits for events or a number of pictures, and then compares what the object recorded.
// The object is declared after the server, so it is destroyed while the server object still
// exists. The recorded lists are read under the object's mutex, after the handle was closed. A
// clip made with ffmpeg supplies known picture counts, and a second server on the same port serves
// the re-open.
constexpr int kWait = 20000;

// V2 and V2Own use the same open function and callback; they differ just in the
// RTSP_OPEN_OWN_BUFFERS flag.
enum class Style { Plain, Ex, V2, V2Own };

// Returns the client's handle, or 0 for a style without a case, which the callers' ASSERT_NE(h, 0)
// turns into a failure. The flags reach the two V2 styles alone, as the other calls take no such
// argument.
int open_style(Style s, const QByteArray &url, int transport, ApiEvents *ev, int flags = 0)
{
    switch (s) {
    case Style::Plain:
        return Kuvo_RTSPClient_Open(url.constData(), transport, &ApiEvents::Plain, "admin",
                                    "secret", ev);
    case Style::Ex:
        return Kuvo_RTSPClient_Open_Ex(url.constData(), transport, &ApiEvents::Ex, "admin",
                                       "secret", ev);
    case Style::V2:
        return Kuvo_RTSPClient_Open_V2(url.constData(), transport, flags, &ApiEvents::V2, "admin",
                                       "secret", ev);
    case Style::V2Own:
        return Kuvo_RTSPClient_Open_V2(url.constData(), transport, flags | RTSP_OPEN_OWN_BUFFERS,
                                       &ApiEvents::V2, "admin", "secret", ev);
    }
    return 0;
}

struct LiveCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *codec;
    // A plain int, because one row passes the bare value 4 instead of a named constant.
    int transport;
    Style style;
};

class RtspApiLive : public testing::TestWithParam<LiveCase>
{
};

TEST_P(RtspApiLive, DeliversFramesBetweenConnectedAndEnded)
{
    const LiveCase &c = GetParam();
    GstPeer server(media_clip(c.codec), c.codec);
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    ApiEvents ev;
    int h = open_style(c.style, server.Url(), c.transport, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_CONNECTED, kWait), 0);
    // This one asserts, since the checks below need recorded pictures to look at.
    ASSERT_TRUE(ev.WaitVideo(10, kWait)) << ev.VideoCount();
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    // An end by Close carries 0, whereas the lost connection in the re-open test carries 4.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
    // Taken after the last wait and held to the end of the test, so the loop, the search and the
    // look at the last event see one unchanged state.
    std::lock_guard<std::mutex> lock(ev.mutex);
    bool own = c.style == Style::V2Own;
    for (const auto &f : ev.frames) {
        if (f.kind != 2)
            continue;
        EXPECT_EQ(f.startCode, 0xAB010000u);
        // The B frame test below ties these values to picture types: 1 is I, 9 is P and 15 is B.
        EXPECT_TRUE(f.frameType == 1 || f.frameType == 9 || f.frameType == 15) << f.frameType;
        // Bit 0 of info must be set exactly when the open asked for own buffers.
        EXPECT_EQ(f.info & 1, own ? 1 : 0);
    }
    // The first picture a client passes on is a key frame.
    auto first = std::find_if(ev.frames.begin(), ev.frames.end(),
                              [](const ApiEvents::Frame &f) { return f.kind == 2; });
    // Guards the next line, which would otherwise read through the end iterator.
    ASSERT_NE(first, ev.frames.end());
    EXPECT_EQ(first->frameType, 1u);
    // Nothing after the end.
    EXPECT_EQ(ev.events.back().code, RTSP_EVENT_ENDED);
}

// Not a full product: the H.265 rows leave out V2 over UDP and V2Own over TCP.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiLive,
    testing::Values(LiveCase{"H264UdpPlain", "h264", RTSP_TRANSPORT_UDP, Style::Plain},
                    LiveCase{"H264UdpEx", "h264", RTSP_TRANSPORT_UDP, Style::Ex},
                    LiveCase{"H264UdpV2", "h264", RTSP_TRANSPORT_UDP, Style::V2},
                    LiveCase{"H264UdpV2Own", "h264", RTSP_TRANSPORT_UDP, Style::V2Own},
                    LiveCase{"H264TcpPlain", "h264", RTSP_TRANSPORT_TCP, Style::Plain},
                    LiveCase{"H264TcpEx", "h264", RTSP_TRANSPORT_TCP, Style::Ex},
                    LiveCase{"H264TcpV2", "h264", RTSP_TRANSPORT_TCP, Style::V2},
                    LiveCase{"H264Tcp4V2Own", "h264", 4, Style::V2Own},
                    LiveCase{"H265UdpPlain", "h265", RTSP_TRANSPORT_UDP, Style::Plain},
                    LiveCase{"H265UdpEx", "h265", RTSP_TRANSPORT_UDP, Style::Ex},
                    LiveCase{"H265UdpV2Own", "h265", RTSP_TRANSPORT_UDP, Style::V2Own},
                    LiveCase{"H265TcpPlain", "h265", RTSP_TRANSPORT_TCP, Style::Plain},
                    LiveCase{"H265TcpEx", "h265", RTSP_TRANSPORT_TCP, Style::Ex},
                    LiveCase{"H265TcpV2", "h265", RTSP_TRANSPORT_TCP, Style::V2}),
    [](const testing::TestParamInfo<LiveCase> &i) { return i.param.name; });

// A clip with two B frames between references, and ffprobe's count of each
// picture type in it.
struct BClip
{
    // Lies inside the caller's temporary directory, so it is valid only while that object lives.
    QString path;
    std::map<char, int> types;
};

// If either tool yields nothing, types stays empty and the caller's checks for B and P pictures
// end the test.
BClip make_b_clip(const QTemporaryDir &dir)
{
    BClip clip;
    clip.path = dir.filePath("b.mkv");
    QProcess enc;
    enc.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                         "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v", "libx264",
                         "-preset", "veryfast", "-x264-params",
                         "bframes=2:b-adapt=0:b-pyramid=none:keyint=25:min-keyint=25:scenecut=0",
                         "-pix_fmt", "yuv420p", clip.path});
    enc.waitForFinished(60000);
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=pict_type", "-of", "csv=p=0", clip.path});
    probe.waitForFinished(60000);
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        // The output ends in a newline, so split yields an empty last piece, and at(0) needs at
        // least one character.
        if (!line.trimmed().isEmpty())
            ++clip.types[line.trimmed().at(0)];
    }
    return clip;
}

TEST(RtspApiLiveBFrames, EveryPictureOfAnIBBPStreamArrives)
{
    QTemporaryDir dir;
    BClip clip = make_b_clip(dir);
    // Without these two checks a clip lacking B or P pictures would let the comparisons at the end
    // pass as 0 equals 0.
    ASSERT_GT(clip.types['B'], 0);
    ASSERT_GT(clip.types['P'], 0);
    GstPeer server(clip.path, "h264");
    ASSERT_GT(server.Port(), 0) << server.Errors().toStdString();
    ApiEvents ev;
    int h = open_style(Style::V2, server.Url(), RTSP_TRANSPORT_TCP, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    size_t all = static_cast<size_t>(clip.types['I'] + clip.types['P'] + clip.types['B']);
    // Only an expectation, so that after a shortfall the counts below still show which picture
    // type is missing.
    EXPECT_TRUE(ev.WaitVideo(all, kWait)) << ev.VideoCount() << " of " << all;
    Kuvo_RTSPClient_Close(h);
    std::map<uint32_t, int> got;
    {
        std::lock_guard<std::mutex> lock(ev.mutex);
        for (const auto &f : ev.frames) {
            if (f.kind == 2)
                ++got[f.frameType];
        }
    }
    EXPECT_EQ(got[1], clip.types['I']);
    EXPECT_EQ(got[9], clip.types['P']);
    EXPECT_EQ(got[15], clip.types['B']);
}

TEST(RtspApiLiveReopen, FramesFlowAgainAfterTheServerCameBack)
{
    // Held by pointer so that the server can be replaced while the handle and its recorder live
    // on.
    auto server = std::make_unique<GstPeer>(media_clip("h264"), "h264");
    int port = server->Port();
    ASSERT_GT(port, 0) << server->Errors().toStdString();
    QByteArray url = server->Url();
    ApiEvents ev;
    int h = open_style(Style::V2, url, RTSP_TRANSPORT_TCP, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    ASSERT_TRUE(ev.WaitVideo(5, kWait));
    server->Kill();
    // The closed connection stops the client with reason 4 ...
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 4);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ERROR, kWait), 4);
    // ... and the watchdog asks before each re-open.
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_REOPEN, kWait), 4);
    // Counted after the re-open event, so the 10 further pictures are measured from a point after
    // the first server was killed.
    size_t before = ev.VideoCount();
    // The new peer is constructed before the assignment destroys the old one, so the port must
    // already be free, which is why Kill comes first.
    server = std::make_unique<GstPeer>(media_clip("h264"), "h264", port);
    // The client keeps the address it was opened with, so a server on another port would never be
    // reached.
    ASSERT_EQ(server->Port(), port) << server->Errors().toStdString();
    EXPECT_TRUE(ev.WaitVideo(before + 10, kWait)) << ev.VideoCount() - before;
    // One connection for each server; further ones are allowed.
    EXPECT_GE(ev.Count(RTSP_EVENT_CONNECTED), 2);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

} // namespace
