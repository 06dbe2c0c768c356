// The ALSA capture source on a real device: ALSA's "pulse" device reading
// the monitor of a null sink of a private PulseAudio daemon, into which a
// tone is played. The machine has no sound card, and ALSA's null and file
// devices deliver as fast as they are read, so this is the one way to see a
// capture at a device's own pace.
#include "capture_signal.h"
#include "platform/sound/pcm_capture.h"
#include "platform/sound/pcm_capture_alsa.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QByteArray wav_bytes(const std::vector<int16_t> &samples)
{
    QByteArray b;
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    b.append("RIFF");
    put(36 + data, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    b.append("data");
    put(data, 4);
    for (int16_t s : samples)
        put(uint16_t(s), 2);
    return b;
}

class CapturePulse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
            QStandardPaths::findExecutable("paplay").isEmpty())
            GTEST_SKIP() << "pulseaudio and paplay are not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(dir.isValid());
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        socket = dir.filePath("native");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("PULSE_RUNTIME_PATH", dir.filePath("runtime"));
        env.insert("PULSE_STATE_PATH", dir.filePath("state"));
        env.insert("PULSE_SERVER", "unix:" + socket);
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start("pulseaudio",
                     {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false",
                      "--disable-shm=true", "--log-target=stderr", "-L",
                      "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
                      "module-null-sink sink_name=talk_tone rate=8000 channels=1"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(socket); }, 10000))
            << daemon.readAll().toStdString();
        // Only this process sees the private daemon: the variables below
        // point ALSA's pulse device at it.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PULSE_SOURCE", "talk_tone.monitor");
    }

    void TearDown() override
    {
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_SOURCE");
        for (QProcess *p : {&player, &daemon}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    static bool wait_for(const std::function<bool()> &cond, int timeout_ms)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > timeout_ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    void play(const std::vector<int16_t> &samples)
    {
        const QString path = dir.filePath("tone.wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav_bytes(samples));
        f.close();
        player.setProcessEnvironment(env);
        player.start("paplay", {"--device=talk_tone", path});
        ASSERT_TRUE(player.waitForStarted(5000));
    }

    QTemporaryDir dir;
    QString socket;
    QProcessEnvironment env;
    QProcess daemon;
    QProcess player;
};

TEST_F(CapturePulse, CapturesTheToneAtTheDevicesPaceWithoutGaps)
{
    sound::pcm_capture_alsa capture("pulse");
    ASSERT_TRUE(capture.open());
    ASSERT_TRUE(capture.set_format(8000, 320, 16));
    ASSERT_TRUE(capture.start());
    play(capture_test::tone(500, 8000 * 6));

    // Reads as the recorder's task does: every 40 ms, all that is there.
    // The monitor delivers nothing before the player's stream runs; the pace
    // counts from the first samples on.
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(5120);
    QElapsedTimer clock;
    clock.start();
    qint64 first_ms = -1;
    size_t first_count = 0;
    while (clock.elapsed() < 15000 && (first_ms < 0 || clock.elapsed() - first_ms < 3000)) {
        QThread::msleep(40);
        const long n = capture.read(buffer.data(), buffer.size());
        ASSERT_GE(n, 0);
        if (n > 0 && first_ms < 0) {
            first_ms = clock.elapsed();
            first_count = size_t(n);
        }
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    ASSERT_GE(first_ms, 0) << "nothing captured";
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
    const std::vector<int16_t> tonepart(got.begin() + long(start) + 800,
                                        got.begin() + long(start) + 8000);
    EXPECT_NEAR(capture_test::tone_frequency(tonepart), 500.0, 5.0);
    // A tone has no silent run longer than a few samples around its zeros.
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
