// Opening the sound device: a real ALSA device when there is one, else a
// null sink that keeps a device's pace and is announced once in the log.
#include "platform/sound/pcm_output.h"
#include "support/message_capture.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(PcmOutput, MissingDeviceGivesANullSinkLoggedOnce)
{
    QStringList messages;
    std::unique_ptr<sound::pcm_output> a, b;
    {
        test_support::message_capture log;
        a = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
        b = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
        messages = log.lines();
    }
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->is_null());
    EXPECT_TRUE(b->is_null());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("null sink")) << messages[0].toStdString();
}

TEST(PcmOutput, NullSinkTakesSamplesAtTheDeviceRate)
{
    auto out = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
    ASSERT_TRUE(out->is_null());
    std::vector<int16_t> block(320, 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(out->write(block.data(), block.size()));
    // Ten 40 ms blocks cannot take less than their own length.
    EXPECT_GE(t.elapsed(), 390);
}

TEST(PcmOutput, NullSinkKeepsItsPaceForAWriterBackLateWithinItsBuffer)
{
    std::vector<int16_t> block(320, 0);
    // A loaded machine's player comes back 100 ms late: the device played on
    // meanwhile, so the next five blocks end 240 ms after the first began,
    // not 200 ms after the late writer came back. A try whose writer was held
    // back past the device's 200 ms buffer found it run dry: it goes again.
    qint64 took = -1;
    for (int attempt = 0; attempt < 5 && took < 0; ++attempt) {
        auto out = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
        ASSERT_TRUE(out->is_null());
        QElapsedTimer start;
        start.start();
        ASSERT_TRUE(out->write(block.data(), block.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (start.elapsed() >= 40 + 190)
            continue;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(out->write(block.data(), block.size()));
        took = t.elapsed();
    }
    ASSERT_GE(took, 0) << "every writer was held back past the buffer";
    EXPECT_LT(took, 200);
}

TEST(PcmOutput, AlsaNullDeviceIsARealDevice)
{
    // ALSA's own "null" plugin exists wherever alsa-lib is installed.
    auto out = sound::pcm_output::open("null", 8000, 1);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->is_null());
    std::vector<int16_t> block(320, 100);
    EXPECT_TRUE(out->write(block.data(), block.size()));
}

} // namespace
