// Opening the sound device: a real ALSA device when there is one, else a
// null sink that keeps a device's pace and is announced once in the log.
#include "platform/sound/pcm_output.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

std::mutex g_log_mutex;
QStringList g_log;

void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log << msg;
}

TEST(PcmOutput, MissingDeviceGivesANullSinkLoggedOnce)
{
    QtMessageHandler old = qInstallMessageHandler(capture);
    auto a = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
    auto b = sound::pcm_output::open("lumi_no_such_device", 8000, 1);
    qInstallMessageHandler(old);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(a->is_null());
    EXPECT_TRUE(b->is_null());
    std::lock_guard<std::mutex> lock(g_log_mutex);
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log[0].contains("null sink")) << g_log[0].toStdString();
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
