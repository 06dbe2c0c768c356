/*
 * Feeds hand-built frames to the MP4 writer and checks which it refuses and what is left on disk
 * after close. The suite encodes a 20-frame H.264 clip once; frame() puts a header in front of a
 * payload, video() does so for a clip frame, and hdr() gives the pointer that write_frame takes. A
 * test then goes through create, open, writes, close and destroy, and most of the file checks come
 * after close, through probe and decode_errors. One writer may go from open to close more than
 * once, which the file split test relies on.
 */
#include "client/avfile/avfile_writer.h"
#include "media_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace media_fixture;

namespace {

// Header and payload share one buffer, with frame_len taken from the payload, so even a cut or
// damaged payload is described by its true length. For audio, w and h are ignored.
std::vector<uint8_t> frame(uint32_t type, uint8_t codec, uint16_t w, uint16_t h,
                           const QByteArray &payload, uint32_t no = 0)
{
    // Zeroed first, so fields not set below, such as time_sec and time_usec, stay 0 until a test
    // writes them into the finished buffer.
    kuvo_frame_hdr hdr{};
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_type = type;
    hdr.frame_no = no;
    hdr.frame_len = uint32_t(payload.size());
    if (type == KUVO_FRAME_AUDIO) {
        hdr.audio = {codec, 8, 16, 1};
    } else {
        hdr.width = w;
        hdr.height = h;
        hdr.codec_id = codec;
    }
    hdr.timestamp = no * 3000;
    std::vector<uint8_t> bytes(sizeof hdr + size_t(payload.size()));
    std::memcpy(bytes.data(), &hdr, sizeof hdr);
    std::memcpy(bytes.data() + sizeof hdr, payload.constData(), size_t(payload.size()));
    return bytes;
}

// The pointer is good only as long as the vector. A temporary passed as write_frame(hdr(video(i)))
// lives until that full expression ends, which is long enough for the call.
const kuvo_frame_hdr *hdr(const std::vector<uint8_t> &b)
{
    return reinterpret_cast<const kuvo_frame_hdr *>(b.data());
}

class Mp4WriterStreams : public ::testing::Test
{
protected:
    // Runs once for this suite and again for Mp4WriterNoVideo, which inherits it and shares the
    // same statics. The suites run one after the other, so the second simply fills them anew.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // The key frame interval of 10 makes frames 0 and 10 the key frames; the refusal and file
        // split tests depend on those positions.
        s_h264 = encode_video(s_dir->path(), "src", "libx264", 320, 240, 20,
                              {"-profile:v", "baseline", "-g", "10"});
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Type 0 means "take it from the clip": 1 for a key frame, 9 for any other.
    std::vector<uint8_t> video(int i, uint32_t type = 0) const
    {
        const auto &f = s_h264[size_t(i)];
        return frame(type    ? type
                     : f.key ? 1u
                             : 9u,
                     KUVO_CODEC_H264, 320, 240, f.annexb, uint32_t(i));
    }
    QString path(const char *name) const { return m_dir.filePath(name); }

    static QTemporaryDir *s_dir;
    static std::vector<video_frame> s_h264;
    // A fresh directory for each test, as gtest builds a new fixture object each time; only the
    // clip is shared.
    QTemporaryDir m_dir;
};

QTemporaryDir *Mp4WriterStreams::s_dir = nullptr;
std::vector<video_frame> Mp4WriterStreams::s_h264;

struct no_video_case
{
    const char *name;
    // A function and not ready-made frames, because the table is built before SetUpTestSuite has
    // filled the clip.
    std::function<std::vector<std::vector<uint8_t>>(const std::vector<video_frame> &)> frames;
};

void PrintTo(const no_video_case &c, std::ostream *os)
{
    *os << c.name;
}

const no_video_case kNoVideo[] = {
    {"Nothing", [](const auto &) { return std::vector<std::vector<uint8_t>>{}; }},
    {"AudioOnly",
     [](const auto &) {
         std::vector<std::vector<uint8_t>> f;
         for (uint32_t i = 0; i < 10; ++i)
             f.push_back(frame(KUVO_FRAME_AUDIO, KUVO_AUDIO_G711A, 0, 0, QByteArray(320, 'a'), i));
         return f;
     }},
    {"PFramesOnly",
     [](const std::vector<video_frame> &v) {
         std::vector<std::vector<uint8_t>> f;
         // Starts at 1 to leave out the key frame, so no frame here can open a video track.
         for (size_t i = 1; i < 10; ++i)
             f.push_back(frame(KUVO_FRAME_P, KUVO_CODEC_H264, 320, 240, v[i].annexb, uint32_t(i)));
         return f;
     }},
    {"KeyFrameWithoutParameterSets",
     [](const std::vector<video_frame> &v) {
         // The key frame's slices alone: no track can be described.
         QByteArray slices;
         const QByteArray &k = v[0].annexb;
         // Looks for a start code followed by 0x65, the NAL header of an IDR slice. The explicit
         // length 4 is needed because the pattern begins with zero bytes, which would end a plain
         // C string.
         const int idr = k.indexOf(QByteArray("\x00\x00\x01\x65", 4));
         slices = k.mid(idr);
         std::vector<std::vector<uint8_t>> f;
         f.push_back(frame(KUVO_FRAME_I, KUVO_CODEC_H264, 320, 240, slices, 0));
         for (size_t i = 1; i < 10; ++i)
             f.push_back(frame(KUVO_FRAME_P, KUVO_CODEC_H264, 320, 240, v[i].annexb, uint32_t(i)));
         return f;
     }},
};

// Takes WithParamInterface, not TestWithParam, because the fixture already derives from
// testing::Test and must not get a second such base.
class Mp4WriterNoVideo : public Mp4WriterStreams,
                         public ::testing::WithParamInterface<no_video_case>
{
};

TEST_P(Mp4WriterNoVideo, LeavesNoFile)
{
    // The cases index the clip up to v[9], so a short encode has to stop the test here.
    ASSERT_EQ(s_h264.size(), 20u);
    const QString file = path("novideo.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    for (const auto &f : GetParam().frames(s_h264))
        w->write_frame(hdr(f));
    // Having had no video is not a failure: close returns true although the file is gone. Results
    // of the writes above are ignored, since only the outcome on disk matters.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(QFile::exists(file));
    avfile_writer::destroy(w);
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4WriterNoVideo, ::testing::ValuesIn(kNoVideo),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Mp4WriterStreams, CreateKnowsOnlyTheMp4Type)
{
    EXPECT_EQ(avfile_writer::create(0), nullptr);
    EXPECT_EQ(avfile_writer::create(2), nullptr);
    avfile_writer *w = nullptr;
    avfile_writer::destroy(w);
    EXPECT_EQ(w, nullptr);
}

TEST_F(Mp4WriterStreams, CloseKeepsAFileItDidNotMake)
{
    const QString file = path("taken.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    EXPECT_FALSE(w->open(m_dir.filePath("missing/dir/x.mp4").toUtf8().constData()));
    QFile other(file);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    EXPECT_FALSE(w->open(nullptr));
    // After failed opens there is nothing to finish, and close reports success.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFile::exists(file));
    // A path the writer could not open as a file is left alone.
    const QString folder = path("empty_folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is left empty on purpose: remove() on POSIX deletes an empty directory, so a
    // close that removed the refused path would be noticed.
    EXPECT_FALSE(w->open(folder.toUtf8().constData()));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    avfile_writer::destroy(w);
}

TEST_F(Mp4WriterStreams, LongPathIsKeptWhole)
{
    QString dir = m_dir.path();
    // Adds 41 characters a round, keeping single names short while the whole path grows. From a
    // 20-character base, seven rounds give 307.
    while (dir.size() < 300)
        dir += "/" + QString(40, 'd');
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + "/long.mp4";
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(w->write_frame(hdr(video(i))));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(decode_errors(file), QByteArray());
    avfile_writer::destroy(w);
}

// Refused frames leave the file as it was; the stream goes on around them.
TEST_F(Mp4WriterStreams, RefusedFramesLeaveTheFilePlayable)
{
    const QString file = path("refused.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    EXPECT_FALSE(w->write_frame(hdr(video(0)))) << "not opened";
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    EXPECT_FALSE(w->open(file.toUtf8().constData())) << "already open";
    EXPECT_FALSE(w->write_frame(nullptr));
    auto bad_code = video(0);
    // The rest is a good key frame, so the refusal can come only from this changed byte.
    bad_code[3] = 0xAC;
    EXPECT_FALSE(w->write_frame(hdr(bad_code)));
    EXPECT_FALSE(w->write_frame(hdr(frame(KUVO_FRAME_I, KUVO_CODEC_MJPEG, 320, 240, "jpeg"))));
    EXPECT_FALSE(w->write_frame(hdr(frame(KUVO_FRAME_AUDIO, 7, 0, 0, QByteArray(320, 1)))));
    // Another codec stops the video until the next key frame (frame 10).
    int written = 0;
    for (int i = 0; i < 20; ++i) {
        // The foreign frame goes in after frame 5, so frames 6 to 9 are refused and key frame 10
        // resumes the video: 16 of 20 are written.
        const bool stopped = i > 5 && i < 10;
        EXPECT_EQ(w->write_frame(hdr(video(i))), !stopped) << i;
        written += stopped ? 0 : 1;
        if (i == 5) {
            EXPECT_FALSE(w->write_frame(
                hdr(frame(KUVO_FRAME_I, KUVO_CODEC_H265, 320, 240, s_h264[0].annexb))));
        }
    }
    EXPECT_TRUE(w->close());
    const QJsonObject info = probe(file);
    // probe gives nb_frames as a JSON string; toInt() straight on that value would return 0.
    EXPECT_EQ(info["streams"].toArray().at(0).toObject()["nb_frames"].toString().toInt(), written);
    EXPECT_EQ(decode_errors(file), QByteArray());
    avfile_writer::destroy(w);
}

// Frames with damaged or random payloads and header fields get refusals or
// samples, never a crash, and the file still closes.
TEST_F(Mp4WriterStreams, DamagedFramesNeverCrash)
{
    // The fixed seed repeats the same frames on each run, so a crash can be reproduced.
    std::mt19937 rng(1234);
    const QString file = path("damaged.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    const uint32_t types[] = {1, 8, 9, 15, 18, 24, 0, 99};
    const uint8_t codecs[] = {8, 16, 1, 2, 0};
    for (int n = 0; n < 3000; ++n) {
        QByteArray payload = s_h264[size_t(rng() % s_h264.size())].annexb;
        // The + 1 lets the cut range from an empty payload to the whole one. The isEmpty() test
        // below then keeps the modulo from dividing by zero.
        payload.truncate(int(rng() % uint32_t(payload.size() + 1)));
        for (int k = int(rng() % 8); k > 0 && !payload.isEmpty(); --k)
            payload[int(rng() % uint32_t(payload.size()))] = char(rng());
        // The 8 here and the 5 below are the array sizes and must change with them.
        const uint32_t type = types[rng() % 8];
        const uint8_t codec = codecs[rng() % 5];
        const uint16_t size = rng() % 4 ? 320 : uint16_t(rng());
        // One frame in four gets a random number, which makes its timestamp jump, forwards or
        // backwards. The result is ignored because either answer is allowed.
        w->write_frame(
            hdr(frame(type, codec, size, 240, payload, rng() % 4 ? uint32_t(n) : rng())));
    }
    EXPECT_TRUE(w->close());
    avfile_writer::destroy(w);
}

} // namespace

namespace {

// After a change of audio format the next frame starts a second audio track,
// placed at its own time beside the video.
TEST_F(Mp4WriterStreams, AudioFormatChangeStartsASecondTrackAtItsTime)
{
    const QString file = path("two_audio.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    auto audio = [](uint8_t format, uint32_t no) {
        auto f = frame(KUVO_FRAME_AUDIO, format, 0, 0, QByteArray(320, char(0x55)), no);
        auto *h = reinterpret_cast<kuvo_frame_hdr *>(f.data());
        // One frame is 40 ms: 320 one-byte G.711 samples at 8 kHz. Number 6 gives 0 s and 240000
        // us.
        h->time_sec = no * 40000 / 1000000;
        h->time_usec = no * 40000 % 1000000;
        return f;
    };
    int refused = 0;
    // All the video is written before any audio, so the audio must be placed by its header times
    // and not by the order of the calls.
    for (int i = 0; i < 20; ++i) {
        auto v = video(i);
        auto *h = reinterpret_cast<kuvo_frame_hdr *>(v.data());
        h->time_sec = uint32_t(i) / 30;
        h->time_usec = uint32_t(i % 30) * 1000000 / 30;
        EXPECT_TRUE(w->write_frame(h));
    }
    for (uint32_t n = 0; n < 15; ++n)
        refused +=
            w->write_frame(hdr(audio(n < 5 ? KUVO_AUDIO_G711A : KUVO_AUDIO_G711U, n))) ? 0 : 1;
    // Frame 5 is the first in the new format and is lost; frames 6 to 14 make up the second
    // track's 9 frames.
    EXPECT_EQ(refused, 1) << "the frame that shows the change";
    EXPECT_TRUE(w->close());
    avfile_writer::destroy(w);

    const QJsonArray streams = probe(file)["streams"].toArray();
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[1].toObject()["codec_tag_string"].toString(), "alaw");
    EXPECT_EQ(streams[1].toObject()["nb_frames"].toString().toInt(), 5);
    EXPECT_EQ(streams[2].toObject()["codec_tag_string"].toString(), "ulaw");
    EXPECT_EQ(streams[2].toObject()["nb_frames"].toString().toInt(), 9);
    // The second track begins with frame 6, and 6 * 40 ms is 0.24 s.
    EXPECT_NEAR(streams[2].toObject()["start_time"].toString().toDouble(), 0.24, 0.002);
    EXPECT_EQ(decode_errors(file), QByteArray());
}

} // namespace

namespace {

// The export splits a channel's stream into files; a key frame that comes
// without its parameter sets still opens the next file's track.
TEST_F(Mp4WriterStreams, ParameterSetsOutliveAFileSplit)
{
    // The same writer makes both files, since the parameter sets it saw in the first are what the
    // second needs. A writer that never saw any leaves no file, as KeyFrameWithoutParameterSets
    // shows.
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    const QString first = path("first.mp4"), second = path("second.mp4");
    ASSERT_TRUE(w->open(first.toUtf8().constData()));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(w->write_frame(hdr(video(i))));
    EXPECT_TRUE(w->close());
    ASSERT_TRUE(w->open(second.toUtf8().constData()));
    const QByteArray &key = s_h264[10].annexb;
    const int idr = key.indexOf(QByteArray("\x00\x00\x01\x65", 4));
    ASSERT_GT(idr, 0) << "the key frame carries its sets in front of the slice";
    // Cut at the slice, the frame has no sets of its own, so the track must be described with
    // those from the first file.
    EXPECT_TRUE(
        w->write_frame(hdr(frame(KUVO_FRAME_I, KUVO_CODEC_H264, 320, 240, key.mid(idr), 10))));
    for (int i = 11; i < 20; ++i)
        EXPECT_TRUE(w->write_frame(hdr(video(i))));
    EXPECT_TRUE(w->close());
    avfile_writer::destroy(w);
    for (const QString &f : {first, second}) {
        EXPECT_EQ(probe(f)["streams"].toArray().at(0).toObject()["nb_frames"].toString().toInt(),
                  10)
            << f.toStdString();
        // A clean decode shows that the remembered sets fit the second file's slices, which the
        // frame count alone would not.
        EXPECT_EQ(decode_errors(f), QByteArray()) << f.toStdString();
    }
}

} // namespace
