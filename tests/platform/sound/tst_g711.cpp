// G.711 decoding against FFmpeg's own decoder of the same bytes.
#include "platform/sound/g711.h"

#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct law_row
{
    const char *name;
    sound::g711_law law;
    const char *format; // ffmpeg's raw format name
};

// GoogleTest finds this overload by argument type and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const law_row &row, std::ostream *os)
{
    *os << row.name;
}

class G711Decode : public ::testing::TestWithParam<law_row>
{
};

TEST_P(G711Decode, MatchesFfmpegSampleForSample)
{
    const law_row &row = GetParam();
    QTemporaryDir dir;
    const QString coded = dir.filePath("tone.g711");
    const QString pcm = dir.filePath("tone.pcm");
    // Every byte value once, then a tone.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    test_support::run_result r = test_support::run(
        "ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=8000:duration=0.2", "-f", row.format, coded});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // The 256 values come first, so an early mismatch's index is also its byte value; the tone
    // adds 0.2 s * 8000 = 1600 bytes.
    QByteArray input = all + test_support::read_file(coded);
    {
        // The inner scope closes the file, so the buffered bytes are written out before ffmpeg
        // reads it.
        QFile f(coded);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(input);
    }
    // Raw G.711 has no header: the rate and channel count must stand before -i to describe the
    // input.
    r = test_support::run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", row.format,
                                     "-ar", "8000", "-ac", "1", "-i", coded, "-f", "s16le", pcm});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QByteArray want = test_support::read_file(pcm);
    // One coded byte gives one 16-bit sample; this also keeps want[2 * i + 1] in range below.
    ASSERT_EQ(want.size(), input.size() * 2);

    std::vector<int16_t> got(size_t(input.size()));
    sound::g711_decode(row.law, reinterpret_cast<const uint8_t *>(input.constData()),
                       size_t(input.size()), got.data());
    for (int i = 0; i < input.size(); ++i) {
        // Little-endian. Without the uint8_t casts a low byte from 0x80 up would sign-extend over
        // the high one; 0x84, 0x82 gives 0x8284, which is -32124.
        const int16_t w = int16_t(uint8_t(want[2 * i]) | uint8_t(want[2 * i + 1]) << 8);
        ASSERT_EQ(got[size_t(i)], w) << "byte " << i << " value " << int(uint8_t(input[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Laws, G711Decode,
                         ::testing::Values(law_row{"ALaw", sound::g711_law::alaw, "alaw"},
                                           law_row{"ULaw", sound::g711_law::ulaw, "mulaw"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
