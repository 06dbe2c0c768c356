// The ALSA capture source on a real device: ALSA's "pulse" device reading
// the monitor of a null sink of a private PulseAudio daemon, into which a
// tone is played. The machine has no sound card, and ALSA's null and file
// devices deliver as fast as they are read, so this is the one way to see a
// capture at a device's own pace.
#include "capture_signal.h"
#include "platform/sound/pcm_capture.h"
#include "platform/sound/pcm_capture_alsa.h"
#include "pulse_daemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class CapturePulse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pulse_daemon::available())
            GTEST_SKIP() << "pulseaudio and paplay are not installed (scripts/install-deps.sh)";
        QString error;
        ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    }
    void play(const std::vector<int16_t> &samples) { ASSERT_TRUE(pulse.play(samples)); }

    pulse_daemon pulse;
};

TEST_F(CapturePulse, CapturesTheToneAtTheDevicesPaceWithoutGaps)
{
    sound::pcm_capture_alsa capture("pulse");
    ASSERT_TRUE(capture.open());
    ASSERT_TRUE(capture.set_format(8000, 320, 16));
    ASSERT_TRUE(capture.start());
    play(capture_test::tone(500, 8000 * 10));

    // Reads as the recorder's task does: every 40 ms, all that is there.
    // The monitor delivers nothing before the player's stream runs; the pace
    // counts from the first samples on. Half a second into the tone the
    // player is held back for 300 ms, as a loaded machine may: what it has
    // queued in the daemon carries the tone on.
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(5120);
    QElapsedTimer clock;
    clock.start();
    qint64 first_ms = -1;
    size_t first_count = 0;
    qint64 tone_ms = -1;
    qint64 held_ms = -1;
    while (clock.elapsed() < 15000 && (first_ms < 0 || clock.elapsed() - first_ms < 3000 ||
                                       held_ms < 0 || clock.elapsed() - held_ms < 1000)) {
        QThread::msleep(40);
        const long n = capture.read(buffer.data(), buffer.size());
        ASSERT_GE(n, 0);
        if (n > 0 && first_ms < 0) {
            first_ms = clock.elapsed();
            first_count = size_t(n);
        }
        if (tone_ms < 0 && std::any_of(buffer.begin(), buffer.begin() + n,
                                       [](int16_t v) { return std::abs(int(v)) >= 1000; }))
            tone_ms = clock.elapsed();
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        if (held_ms < 0 && tone_ms >= 0 && clock.elapsed() - tone_ms >= 500) {
            held_ms = clock.elapsed();
            ASSERT_TRUE(pulse.hold_player(300));
        }
    }
    ASSERT_GE(first_ms, 0) << "nothing captured";
    ASSERT_GE(held_ms, 0) << "the tone did not arrive";
    const double seconds = double(clock.elapsed() - first_ms) / 1000.0;
    const double paced = double(got.size() - first_count);
    // The device's pace, not a source that runs free.
    EXPECT_GT(paced, seconds * 8000 * 0.85);
    EXPECT_LT(paced, seconds * 8000 * 1.1);

    // From the tone's start (after the player's own start-up) on.
    size_t start = 0;
    while (start < got.size() && std::abs(int(got[start])) < 1000)
        ++start;
    ASSERT_LT(start + 8000, got.size()) << "the tone did not arrive";
    const std::vector<int16_t> tonepart(got.begin() + long(start) + 800, got.end());
    EXPECT_NEAR(capture_test::tone_frequency(tonepart), 500.0, 5.0);
    // A tone has no silent run longer than a few samples around its zeros,
    // the player's hold included.
    EXPECT_LT(capture_test::longest_silence(tonepart), 10);
    capture.close();
}

TEST_F(CapturePulse, ListsTheCaptureDevices)
{
    const std::vector<sound::pcm_capture::device_info> devices = sound::pcm_capture::list_devices();
    bool pulse = false;
    for (const auto &d : devices)
        pulse = pulse || d.name == "pulse";
    EXPECT_TRUE(pulse);
}

TEST_F(CapturePulse, MissingDeviceDoesNotOpen)
{
    sound::pcm_capture_alsa capture("no_such_capture_device");
    EXPECT_FALSE(capture.open());
    EXPECT_FALSE(capture.set_format(8000, 320, 16));
    EXPECT_FALSE(capture.start());
    int16_t out[4];
    EXPECT_EQ(capture.read(out, 4), -1);
}

} // namespace
