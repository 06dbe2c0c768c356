/*
 * Encodes test streams with ffmpeg, feeds them with audio to the MP4 writer in arrival order and
 * checks the finished file from outside. A second pass over the same video works out which frames
 * the writer should have kept, and builds a raw stream, sizes and times from them. The file's
 * packets must match those lists, and its decoded pictures must match the raw stream's. The file
 * has to be closed before it is probed.
 */
#include "client/avfile/avfile_writer.h"
#include "media_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace media_fixture;

namespace {

constexpr uint32_t kStartSec = 1700000000;
constexpr uint32_t kVideoStep = 3000; // 30 fps at 90 kHz
// A-law and u-law take one byte per sample, so 320 is also the length of a frame in the track's
// own time units.
constexpr int kAudioFrameBytes = 320; // 40 ms at 8 kHz

struct segment
{
    QString codec;
    int width;
    int height;
    int frames;
    QStringList options;
};

struct writer_case
{
    const char *name;
    std::vector<segment> segments;
    uint32_t key_type;
    uint8_t audio_format; // 1 A-law, 2 u-law
    std::vector<uint32_t> audio_numbers;
    int first_fed = 0;       // frames before it are never given to the writer
    int audio_offset_ms = 0; // first audio frame after the first video frame
    // How many avcC or hvcC boxes the file must hold.
    int expected_descriptions = 1;
    int demoted_key = -1; // this key frame is sent as a P frame
};

// A key frame comes at least every ten frames, which the cases rely on: frame 10 is where
// PFrameFirst begins, and frame 30 is where the demoted case picks up again.
const QStringList kBaseline{"-profile:v", "baseline", "-g", "10"};
const QStringList kHigh{"-profile:v", "high", "-bf", "0", "-g", "10"};
const QStringList kSlices{"-profile:v", "main", "-bf", "0", "-g", "10", "-x264-params", "slices=4"};
// With an open GOP the key frames after the first become CRA pictures instead of IDR ones, which
// the writer must accept as starting points too.
const QStringList kHevcCra{"-x265-params",
                           "keyint=10:min-keyint=10:open-gop=1:bframes=0:log-level=error"};

std::vector<uint32_t> numbers(uint32_t first, int count)
{
    std::vector<uint32_t> n;
    for (int i = 0; i < count; ++i)
        n.push_back(first + uint32_t(i));
    return n;
}

// The audio counts follow the video's length: 30 frames last 1 s, or 25 audio frames of 40 ms, and
// 40 frames last 1.33 s, or 33. In the demoted case key frame 20 brings the new size but is sent
// as a P frame, so the writer should take nothing until 30.
const writer_case kCases[] = {
    {"H264Baseline", {{"libx264", 320, 240, 30, kBaseline}}, 1, 1, numbers(7, 25)},
    {"H264High", {{"libx264", 320, 240, 30, kHigh}}, 1, 2, numbers(0, 25)},
    {"H265CraKeyFrames", {{"libx265", 320, 240, 30, kHevcCra}}, 24, 1, numbers(100, 25)},
    {"MultiSliceThreeByteCodes", {{"libx264", 640, 360, 20, kSlices}}, 18, 2, numbers(0, 16)},
    {"SizeChangeAtKeyFrame",
     {{"libx264", 320, 240, 20, kBaseline}, {"libx264", 352, 288, 20, kBaseline}},
     1,
     1,
     numbers(0, 33),
     0,
     0,
     2},
    {"H265SizeChange",
     {{"libx265", 320, 240, 20, kHevcCra}, {"libx265", 352, 288, 20, kHevcCra}},
     1,
     2,
     numbers(0, 33),
     0,
     0,
     2},
    {"ParameterSetChange",
     {{"libx264", 320, 240, 20, kBaseline}, {"libx264", 320, 240, 20, kHigh}},
     24,
     1,
     numbers(0, 33),
     0,
     0,
     2},
    {"PFrameFirst", {{"libx264", 320, 240, 30, kBaseline}}, 1, 2, numbers(0, 25), 3},
    {"AudioNumberGapsAndRepeats",
     {{"libx264", 320, 240, 30, kBaseline}},
     1,
     1,
     {0, 1, 2, 5, 5, 6, 300, 301, 299, 302, 303}},
    {"PFrameWithNewSizeRefusedUntilKeyFrame",
     {{"libx264", 320, 240, 20, kBaseline}, {"libx264", 352, 288, 20, kBaseline}},
     1,
     1,
     numbers(0, 33),
     0,
     0,
     2,
     20},
    {"CodecChangeRefused",
     {{"libx264", 320, 240, 20, kBaseline}, {"libx265", 320, 240, 20, kHevcCra}},
     1,
     2,
     numbers(0, 33)},
    {"AudioStartsEarlier", {{"libx264", 320, 240, 30, kBaseline}}, 1, 1, numbers(0, 30), 0, -200},
    {"AudioStartsLater", {{"libx264", 320, 240, 30, kBaseline}}, 1, 2, numbers(0, 20), 0, 200},
};

struct frame_buf
{
    std::vector<uint8_t> bytes;
    const kuvo_frame_hdr *hdr() const
    {
        return reinterpret_cast<const kuvo_frame_hdr *>(bytes.data());
    }
};

// Start code and length are filled in here, whatever the caller's header says, so the length fits
// the payload.
frame_buf make_frame(const kuvo_frame_hdr &h, const QByteArray &payload)
{
    frame_buf f;
    f.bytes.resize(sizeof h + size_t(payload.size()));
    kuvo_frame_hdr hdr = h;
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_len = uint32_t(payload.size());
    std::memcpy(f.bytes.data(), &hdr, sizeof hdr);
    std::memcpy(f.bytes.data() + sizeof hdr, payload.constData(), size_t(payload.size()));
    return f;
}

// The fixed start keeps negative offsets valid: -200000 us gives second 1699999999 and 800000 us.
void set_time(kuvo_frame_hdr &h, int64_t us)
{
    const int64_t t = int64_t(kStartSec) * 1000000 + us;
    h.time_sec = uint32_t(t / 1000000);
    h.time_usec = uint32_t(t % 1000000);
}

// DTS steps of the audio track as the numbering asks: 40 ms per number, a
// jump beyond 250 as one step, a repeated or older number its own length.
std::vector<int64_t> expected_audio_pts(const std::vector<uint32_t> &nos)
{
    // For the numbers 0, 1, 2, 5, 5, 6, 300 this gives 0, 320, 640, 1600, 1920, 2240, 2560: the
    // step of 3 counts three frames, the repeat one, and the jump of 294 one.
    std::vector<int64_t> pts;
    for (size_t i = 0; i < nos.size(); ++i) {
        if (i == 0) {
            pts.push_back(0);
            continue;
        }
        const int64_t d = int64_t(nos[i]) - int64_t(nos[i - 1]);
        pts.push_back(pts.back() + (d <= 0 ? kAudioFrameBytes : d > 250 ? 320 : 320 * d));
    }
    return pts;
}

void PrintTo(const writer_case &c, std::ostream *os)
{
    *os << c.name;
}

class Mp4WriterFiles : public ::testing::TestWithParam<writer_case>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(Mp4WriterFiles, PlayWithExactSamplesAndPictures)
{
    const writer_case &c = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    const bool hevc = c.segments.front().codec == "libx265";

    std::vector<video_frame> video;
    std::vector<std::pair<int, int>> sizes;
    std::vector<bool> other_codec;
    for (size_t i = 0; i < c.segments.size(); ++i) {
        const segment &s = c.segments[i];
        auto part = encode_video(m_dir.path(), QString("seg%1").arg(i), s.codec, s.width, s.height,
                                 s.frames, s.options);
        ASSERT_EQ(int(part.size()), s.frames) << "fixture encode failed";
        for (auto &f : part) {
            video.push_back(f);
            sizes.emplace_back(s.width, s.height);
            other_codec.push_back(s.codec != c.segments.front().codec);
        }
    }
    if (hevc && QString(c.name) == "H265CraKeyFrames") {
        // Frame 10 is the second key frame, the first that can be a CRA picture; type 21 is CRA in
        // H.265. Without this check the case could pass on IDR frames alone.
        const auto types = nal_types(video[10].annexb, true);
        ASSERT_NE(std::find(types.begin(), types.end(), 21), types.end()) << "no CRA in fixture";
    }
    if (QString(c.name) == "MultiSliceThreeByteCodes") {
        const QByteArray &p = video[1].annexb;
        const auto types = nal_types(p, false);
        // Type 1 is a slice of a non-IDR picture. With four of them and no four-byte start code
        // after offset 0, the later slices must begin with three-byte codes.
        ASSERT_GE(std::count(types.begin(), types.end(), 1), 4) << "fixture has one slice";
        ASSERT_TRUE(p.indexOf(QByteArray("\x00\x00\x01", 3), 1) > 0 &&
                    p.indexOf(QByteArray("\x00\x00\x00\x01", 4), 1) < 0)
            << "fixture has no 3-byte start codes";
    }
    // One second more than needed is encoded, so each slice taken from it below is a full 320
    // bytes.
    const QByteArray audio = encode_audio(m_dir.path(), c.audio_format == 1 ? "alaw" : "mulaw",
                                          double(c.audio_numbers.size()) * 0.04 + 1);
    ASSERT_GE(audio.size(), int(c.audio_numbers.size()) * kAudioFrameBytes);

    // Frames in arrival order: video at 30 fps, audio every 40 ms.
    std::vector<std::pair<int64_t, frame_buf>> frames;
    for (int i = c.first_fed; i < int(video.size()); ++i) {
        kuvo_frame_hdr h{};
        h.frame_type =
            video[size_t(i)].key && i != c.demoted_key ? c.key_type : uint32_t(KUVO_FRAME_P);
        h.frame_no = uint32_t(i);
        // Counts from the first frame fed, so the clock starts at 0 also when first_fed is 3,
        // where frame 4 gets 33333 us.
        const int64_t us = int64_t(i - c.first_fed) * 1000000 / 30;
        set_time(h, us);
        h.width = uint16_t(sizes[size_t(i)].first);
        h.height = uint16_t(sizes[size_t(i)].second);
        // Works as an exclusive or: a frame of the other codec gets the opposite of the first
        // segment's codec.
        h.codec_id = hevc != other_codec[size_t(i)] ? KUVO_CODEC_H265 : KUVO_CODEC_H264;
        // The RTP-like count starts away from zero, so a writer that did not subtract its first
        // value would be caught.
        h.timestamp = 5000 + uint32_t(i) * kVideoStep;
        frames.emplace_back(us, make_frame(h, video[size_t(i)].annexb));
    }
    for (size_t j = 0; j < c.audio_numbers.size(); ++j) {
        kuvo_frame_hdr h{};
        h.frame_type = KUVO_FRAME_AUDIO;
        h.frame_no = c.audio_numbers[j];
        const int64_t us = int64_t(c.audio_offset_ms) * 1000 + int64_t(j) * 40000;
        set_time(h, us);
        h.audio = {c.audio_format, 8, 16, 1};
        h.timestamp = uint32_t(j) * kAudioFrameBytes;
        frames.emplace_back(us,
                            make_frame(h, audio.mid(int(j) * kAudioFrameBytes, kAudioFrameBytes)));
    }
    // Video was added first and the sort is stable, so at equal times, such as 0 and 200000 us,
    // the video frame still comes first.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    const QString file = m_dir.filePath("out.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    // The result is not checked, because several cases feed frames that the writer has to turn
    // down.
    for (const auto &f : frames)
        w->write_frame(f.second.hdr());
    EXPECT_TRUE(w->close());
    avfile_writer::destroy(w);
    EXPECT_EQ(w, nullptr);

    // What the file must hold: the video from the first key frame fed on,
    // without the frames from a refused size change to the next key frame,
    // and nothing in another codec.
    QFile expected_stream(m_dir.filePath(hevc ? "expected.hevc" : "expected.h264"));
    ASSERT_TRUE(expected_stream.open(QIODevice::WriteOnly));
    std::vector<uint32_t> expected_sizes;
    std::vector<int64_t> expected_pts; // time given by the frames' clock
    bool active = false;
    for (int i = c.first_fed; i < int(video.size()); ++i) {
        const auto &f = video[size_t(i)];
        // A key frame switches the output on, a demoted one switches it off until the next. With
        // frame 20 demoted, 0 to 19 and 30 to 39 are expected, and the times keep the gap: 57000,
        // then 90000.
        if (f.key)
            active = i != c.demoted_key;
        if (!active || other_codec[size_t(i)])
            continue;
        expected_stream.write(f.annexb);
        expected_sizes.push_back(sample_size(f.annexb, hevc));
        expected_pts.push_back(int64_t(i) * kVideoStep);
    }
    ASSERT_GE(expected_pts.size(), 2u);
    const int64_t base = expected_pts.front();
    for (auto &p : expected_pts)
        p -= base;
    // The last sample has no successor to measure against, so it is expected to last as long as
    // the step before it: 30 frames end at 87000 + 3000 = 90000.
    const int64_t last_step = expected_pts.back() - expected_pts[expected_pts.size() - 2];
    expected_stream.close();

    const QJsonObject info = probe(file);
    const QJsonArray streams = info["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    QJsonObject vs, as;
    // The streams are told apart by type, so their order in the file does not matter.
    for (const auto &s : streams)
        (s.toObject()["codec_type"].toString() == "video" ? vs : as) = s.toObject();
    EXPECT_EQ(vs["codec_tag_string"].toString(), hevc ? "hvc1" : "avc1");
    EXPECT_EQ(vs["nb_frames"].toString().toUInt(), expected_sizes.size());
    EXPECT_EQ(vs["duration_ts"].toInt(), expected_pts.back() + last_step);
    EXPECT_EQ(as["codec_tag_string"].toString(), c.audio_format == 1 ? "alaw" : "ulaw");
    EXPECT_EQ(as["sample_rate"].toString(), "8000");
    EXPECT_EQ(as["nb_frames"].toString().toUInt(), c.audio_numbers.size());
    // Audio from before the first picture is cut by the edit list.
    EXPECT_NEAR(as["start_time"].toString().toDouble(), std::max(0, c.audio_offset_ms) / 1000.0,
                0.002);

    std::vector<uint32_t> video_sizes;
    std::vector<int64_t> video_pts, audio_pts;
    for (const auto &p : info["packets"].toArray()) {
        const QJsonObject o = p.toObject();
        const bool is_video = o["stream_index"].toInt() == vs["index"].toInt();
        if (is_video) {
            video_sizes.push_back(o["size"].toString().toUInt());
            video_pts.push_back(o["pts"].toVariant().toLongLong());
        } else {
            audio_pts.push_back(o["pts"].toVariant().toLongLong());
            EXPECT_EQ(o["size"].toString().toInt(), kAudioFrameBytes);
        }
    }
    EXPECT_EQ(video_sizes, expected_sizes);
    EXPECT_EQ(video_pts, expected_pts);
    std::vector<int64_t> want_audio = expected_audio_pts(c.audio_numbers);
    // An edit list can move the first audio time away from 0, so the first value is taken off and
    // only the steps are compared.
    const int64_t shift = audio_pts.empty() ? 0 : audio_pts.front();
    for (auto &p : audio_pts)
        p -= shift;
    EXPECT_EQ(audio_pts, want_audio);

    const QByteArray bytes = test_support::read_file(file);
    // Each sample description brings one such box, so a new size or new parameter sets add one.
    EXPECT_EQ(bytes.count(hevc ? "hvcC" : "avcC"), c.expected_descriptions);

    EXPECT_EQ(decode_errors(file), QByteArray());
    const QStringList want = picture_md5(expected_stream.fileName());
    // One picture per expected frame; otherwise two equally short lists could match below.
    EXPECT_EQ(want.size(), int(expected_sizes.size()));
    EXPECT_EQ(picture_md5(file), want);
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4WriterFiles, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
