// The loader built to look for the decoder module where there is none: the
// SDK's calls fail as when no port is free, and the reason is logged once
// however many threads ask.
#include "platform/playsdk/sdk_module.h"
#include "platform/playsdk/z7_play_sdk.h"
#include "support/message_capture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST(SdkModuleMissing, NoPortOpensAndOneLineSaysWhereTheModuleWasLookedFor)
{
    auto log = std::make_unique<test_support::message_capture>();
    std::atomic<int> go{0};
    std::vector<int> ports(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back([&, i] {
            ++go;
            while (go < int(ports.size()))
                std::this_thread::yield();
            ports[i] = Z7_MP4Play_GetFreePort();
        });
    for (std::thread &t : threads)
        t.join();
    for (int p : ports)
        EXPECT_EQ(p, -1);
    EXPECT_EQ(Z7_MP4Play_GetFreePort(), -1);
    EXPECT_EQ(Z7_MP4Play_SetRealPlayDelay(3, 5, 10), 0);
    EXPECT_EQ(Z7_MP4Play_PlaySoundEX(), 0);
    EXPECT_EQ(Z7_MP4Play_StopSoundEX(), 1);
    EXPECT_EQ(Z7_MP4Play_Stop(0), 0);
    EXPECT_EQ(playsdk::sdk_module::loaded(), nullptr);
    const QStringList got = log->lines();
    log.reset();

    ASSERT_EQ(got.size(), 1) << got.join('\n').toStdString();
    EXPECT_TRUE(got[0].startsWith("Playback SDK module not found (looked for "))
        << got[0].toStdString();
    for (const std::string &place : playsdk::sdk_module::candidates())
        EXPECT_TRUE(got[0].contains(place.c_str())) << got[0].toStdString();
}
