/*
 * Encodes short H.264 and H.265 streams, writes each through avfile_writer, lets ffmpeg copy the
 * same stream into a second MP4 and compares the avcC or hvcC box of the two files. Both files
 * start from one encode, so the parameter sets are the same and a difference comes from how the
 * box was built. H.264 boxes must match byte for byte, H.265 boxes in selected fields.
 */
#include "client/avfile/avfile_writer.h"
#include "media_fixture.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace media_fixture;

namespace {

struct record_case
{
    const char *name;
    const char *codec;
    QStringList options;
};

// googletest finds this overload by its name and prints the case's name in failure messages
// instead of raw bytes.
void PrintTo(const record_case &c, std::ostream *os)
{
    *os << c.name;
}

// B frames are switched off, or absent as in baseline, so decoding order is display order and the
// evenly rising timestamps below fit.
const record_case kRecords[] = {
    {"H264Baseline", "libx264", {"-profile:v", "baseline"}},
    {"H264High", "libx264", {"-profile:v", "high", "-bf", "0"}},
    {"H264High444", "libx264", {"-profile:v", "high444", "-bf", "0", "-pix_fmt", "yuv444p"}},
    {"H265Main", "libx265", {"-x265-params", "bframes=0:log-level=error"}},
    {"H265Main10",
     "libx265",
     {"-x265-params", "bframes=0:log-level=error", "-pix_fmt", "yuv420p10le"}},
};

// The body of the first box of this type in the file.
QByteArray box_body(const QByteArray &file, const char *type)
{
    // Takes the last match. A box starts with a four-byte big-endian size that counts itself and
    // the four-byte type, so a size of 47 leaves a body of 39 bytes.
    const int at = file.lastIndexOf(type);
    // Covers no match, which is -1, and a match too near the start to have a size before it.
    if (at < 4)
        return {};
    const auto *p = reinterpret_cast<const uint8_t *>(file.constData() + at - 4);
    const int size = int(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    return file.mid(at + 4, size - 8);
}

class Mp4ConfigRecords : public ::testing::TestWithParam<record_case>
{
protected:
    QTemporaryDir m_dir;
};

// ffmpeg's own mp4 muxer, given the same stream, describes it the same way.
TEST_P(Mp4ConfigRecords, MatchThoseFfmpegWrites)
{
    const record_case &c = GetParam();
    const bool hevc = QString(c.codec) == "libx265";
    QStringList options = c.options;
    if (!options.contains("-pix_fmt"))
        options << "-pix_fmt"
                << "yuv420p";
    // encode_video sets yuv420p first; a later -pix_fmt wins.
    auto frames = encode_video(m_dir.path(), "src", c.codec, 320, 240, 10, options);
    ASSERT_EQ(frames.size(), 10u);
    const QString src = m_dir.filePath(hevc ? "src.hevc" : "src.h264");
    const QString ref = m_dir.filePath("ref.mp4");
    ASSERT_EQ(
        test_support::run("ffmpeg", {"-v", "error", "-y", "-i", src, "-c", "copy", ref}).exit_code,
        0);

    const QString file = m_dir.filePath("out.mp4");
    avfile_writer *w = avfile_writer::create(avfile_writer::TYPE_MP4);
    ASSERT_TRUE(w->open(file.toUtf8().constData()));
    for (size_t i = 0; i < frames.size(); ++i) {
        kuvo_frame_hdr h{};
        h.start_code = KUVO_FRAME_STARTCODE;
        h.frame_type = frames[i].key ? KUVO_FRAME_I : KUVO_FRAME_P;
        h.frame_no = uint32_t(i);
        h.frame_len = uint32_t(frames[i].annexb.size());
        h.width = 320;
        h.height = 240;
        h.codec_id = hevc ? KUVO_CODEC_H265 : KUVO_CODEC_H264;
        h.timestamp = uint32_t(i) * 3000;
        // write_frame gets only a header pointer, so the payload must follow the header in the
        // same buffer.
        std::vector<uint8_t> b(sizeof h + size_t(h.frame_len));
        std::memcpy(b.data(), &h, sizeof h);
        std::memcpy(b.data() + sizeof h, frames[i].annexb.constData(), h.frame_len);
        EXPECT_TRUE(w->write_frame(reinterpret_cast<const kuvo_frame_hdr *>(b.data())));
    }
    EXPECT_TRUE(w->close());
    avfile_writer::destroy(w);

    const QByteArray ours = box_body(test_support::read_file(file), hevc ? "hvcC" : "avcC");
    const QByteArray theirs = box_body(test_support::read_file(ref), hevc ? "hvcC" : "avcC");
    ASSERT_FALSE(theirs.isEmpty());
    if (!hevc) {
        EXPECT_EQ(ours.toHex(), theirs.toHex());
        return;
    }
    // Profile, tier, compatibility and constraint flags, level; then chroma
    // format and bit depths; the temporal layer fields and length size. The
    // segmentation, parallelism and frame-rate hints are left unknown here.
    ASSERT_GE(ours.size(), 23);
    EXPECT_EQ(ours.left(13).toHex(), theirs.left(13).toHex());
    EXPECT_EQ(ours.mid(16, 3).toHex(), theirs.mid(16, 3).toHex());
    // The mask drops the top two bits, the constant frame rate field, which is one of the hints
    // left out.
    EXPECT_EQ(uint8_t(ours[21]) & 0x3F, uint8_t(theirs[21]) & 0x3F);
    EXPECT_EQ(ours[22], 3) << "VPS, SPS and PPS arrays";
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp4ConfigRecords, ::testing::ValuesIn(kRecords),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
