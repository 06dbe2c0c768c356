// The clock-paced file source: its file formats, its pace and its loop.
#include "capture_signal.h"
#include "platform/sound/pcm_capture_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Low byte first, as WAV wants it whatever the host's order: 8000 = 0x1F40 is stored as 0x40,
// 0x1F.
void put16(std::vector<char> &b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}

void put32(std::vector<char> &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

// Copies exactly four characters without the terminator, so t must have at least four.
void tag(std::vector<char> &b, const char *t)
{
    b.insert(b.end(), t, t + 4);
}

// A WAV file of the given format around the samples, with an extra chunk in
// front of the data chunk as real files often have.
std::vector<char> wav(const std::vector<int16_t> &samples, uint16_t channels = 1,
                      uint32_t rate = 8000, uint16_t bits = 16, uint32_t data_size_delta = 0)
{
    // Chunk offsets that the cut() rows rely on: "fmt " at 12, "LIST" at 36, "data" at 48, the
    // samples at 56. The RIFF size stays 0, so the rows that must parse need a parser that does
    // not go by it.
    std::vector<char> b;
    tag(b, "RIFF");
    put32(b, 0);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, uint16_t(channels * bits / 8));
    put16(b, bits);
    tag(b, "LIST");
    // The size leaves out the pad byte: a parser that skips 3 bytes instead of 4 lands one short
    // of "data" and misses it.
    put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0}); // odd size: one pad byte
    tag(b, "data");
    // A delta makes the header promise more than follows: 2000 bytes of ramp with a delta of 4000
    // claim 6000, and the parser must stop at the file's end with 1000 samples.
    put32(b, uint32_t(samples.size() * 2) + data_size_delta);
    // Samples are written as 16-bit whatever bits, channels and rate say, so the rows with another
    // format differ from a good file in the header alone.
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

std::vector<char> raw(const std::vector<int16_t> &samples)
{
    std::vector<char> b;
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

// Rises by 7 from -3000 to 3993 without repeating a value, so a lost, doubled or shifted sample
// shows in a comparison.
const std::vector<int16_t> kRamp = [] {
    std::vector<int16_t> r(1000);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = int16_t(i * 7 - 3000);
    return r;
}();

struct parse_row
{
    const char *name;
    std::vector<char> bytes;
    bool ok;
    size_t samples;
};

void PrintTo(const parse_row &row, std::ostream *os)
{
    *os << row.name;
}

class CaptureFileParse : public ::testing::TestWithParam<parse_row>
{
};

TEST_P(CaptureFileParse, ReadsOnlyMono16Bit8000HzSamples)
{
    std::vector<int16_t> samples;
    EXPECT_EQ(sound::pcm_capture_file::parse(GetParam().bytes, &samples), GetParam().ok);
    if (GetParam().ok) {
        ASSERT_EQ(samples.size(), GetParam().samples);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), kRamp.begin()));
    }
}

// 44 bytes end right after the LIST chunk's header, before any data chunk; 24 bytes end four bytes
// into the format chunk's body.
std::vector<char> cut(std::vector<char> b, size_t size)
{
    b.resize(size);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CaptureFileParse,
    ::testing::Values(parse_row{"Raw", raw(kRamp), true, 1000},
                      parse_row{"Wav", wav(kRamp), true, 1000},
                      parse_row{"WavDataLongerThanFile", wav(kRamp, 1, 8000, 16, 4000), true, 1000},
                      parse_row{"WavStereo", wav(kRamp, 2), false, 0},
                      parse_row{"Wav44100", wav(kRamp, 1, 44100), false, 0},
                      parse_row{"Wav8Bit", wav(kRamp, 1, 8000, 8), false, 0},
                      parse_row{"WavWithoutData", cut(wav(kRamp), 44), false, 0},
                      parse_row{"WavCutInFormat", cut(wav(kRamp), 24), false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

class CaptureFile : public ::testing::Test
{
protected:
    // Each call overwrites the same file, so a test has one source at a time. The QFile closes on
    // return, which flushes the bytes before a source opens the path.
    QString write(const std::vector<char> &bytes)
    {
        const QString path = dir.filePath("source");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(CaptureFile, MissingOrEmptyFileDoesNotOpen)
{
    sound::pcm_capture_file missing(dir.filePath("none").toStdString());
    EXPECT_FALSE(missing.open());
    sound::pcm_capture_file empty(write({}).toStdString());
    EXPECT_FALSE(empty.open());
    sound::pcm_capture_file not_started(write(raw(kRamp)).toStdString());
    ASSERT_TRUE(not_started.open());
    int16_t out[4];
    // Opened but not started: read() reports an error, not an empty read of 0.
    EXPECT_EQ(not_started.read(out, 4), -1);
    EXPECT_FALSE(not_started.set_format(16000, 320, 16));
}

TEST_F(CaptureFile, HandsOutTheLoopedFileAtTheClocksPace)
{
    sound::pcm_capture_file source(write(wav(kRamp)).toStdString());
    ASSERT_TRUE(source.open());
    // 16 blocks of 320 samples make a ring of 5120, or 640 ms. Reading every 40 ms stays well
    // inside it, so nothing should be dropped.
    ASSERT_TRUE(source.set_format(8000, 320, 16));
    ASSERT_TRUE(source.start());
    QElapsedTimer clock;
    clock.start();
    std::vector<int16_t> got;
    int16_t buffer[5120];
    while (clock.elapsed() < 600) {
        QThread::msleep(40);
        const long n = source.read(buffer, 5120);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buffer, buffer + n);
    }
    // 8 samples fall due each millisecond: after 600 ms 4800 are expected and 3840 to 5040
    // accepted.
    const double expected = double(clock.elapsed()) * 8.0;
    // Generous: tells a source that runs free or stands still from one that
    // keeps the clock.
    EXPECT_GT(double(got.size()), expected * 0.8);
    EXPECT_LE(double(got.size()), expected * 1.05);
    // About 4800 samples pass the end of the 1000-sample file several times; sample 1000 must be
    // the ramp's first again, with no gap at the seam.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], kRamp[i % kRamp.size()]) << "sample " << i;
}

TEST_F(CaptureFile, ReaderThatFallsBehindKeepsOnlyTheRing)
{
    const std::vector<int16_t> source_tone = capture_test::tone(400, 8000);
    sound::pcm_capture_file source(write(raw(source_tone)).toStdString());
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.set_format(8000, 320, 4));
    ASSERT_TRUE(source.start());
    QThread::msleep(400); // 3200 samples due, the ring holds 1280
    std::vector<int16_t> buffer(8000);
    const long n = source.read(buffer.data(), buffer.size());
    EXPECT_EQ(n, 1280);
    QElapsedTimer since;
    since.start();
    QThread::msleep(100);
    const long more = source.read(buffer.data(), buffer.size());
    // What fell due since, and a block at most besides; none of what was
    // dropped. A loaded machine may sleep longer than asked.
    const long due = long(since.elapsed()) * 8;
    // About 800 samples fall due in 100 ms, so the limit is near 1120. A source still working off
    // its backlog of 1920 would fill the ring's 1280 and exceed it.
    EXPECT_GT(more, 400);
    EXPECT_LE(more, std::min(1280L, due + 320));
}

} // namespace
