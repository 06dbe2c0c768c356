// The shared sound output: blocks go in, are played (or paced by the null
// sink when the machine has no sound device) and the output closes.
#include "sdk_helpers.h"

#include <gtest/gtest.h>

using namespace playsdk_test;

namespace {

TEST(SoundOutput, PlaysQueuedBlocksOfEitherLaw)
{
    ASSERT_TRUE(Z7_MP4Play_PlaySoundEX());
    // The count may already include earlier blocks, so the wait below asks for ten more than this.
    const uint64_t before = playsdk_inspect::sound().blocks_played;
    QByteArray block(320, '\xd5');
    for (int i = 0; i < 10; ++i) {
        block[0] = char(i);
        // Even i sends format 1 and odd i format 2, five blocks of each.
        EXPECT_TRUE(Z7_MP4Play_InputAudioEX(reinterpret_cast<const uchar *>(block.data()), 320,
                                            i % 2 ? 2 : 1));
    }
    EXPECT_TRUE(wait_events([&] { return playsdk_inspect::sound().blocks_played >= before + 10; }));
    EXPECT_TRUE(playsdk_inspect::sound().open);
    ASSERT_TRUE(Z7_MP4Play_StopSoundEX());
    EXPECT_FALSE(playsdk_inspect::sound().open);
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(reinterpret_cast<const uchar *>(block.data()), 320, 1));
}

TEST(SoundOutput, RefusesUnknownFormatsAndEmptyBlocks)
{
    ASSERT_TRUE(Z7_MP4Play_PlaySoundEX());
    QByteArray block(320, '\0');
    const auto *d = reinterpret_cast<const uchar *>(block.data());
    // 0 and 3 lie just outside formats 1 and 2, which the test above plays.
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(d, 320, 0));
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(d, 320, 3));
    // Format 1 is accepted, so only the zero length, then the null pointer, can cause the refusal.
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(d, 0, 1));
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(nullptr, 320, 1));
    Z7_MP4Play_StopSoundEX();
}

TEST(SoundOutput, RefusesBlocksWhileClosed)
{
    // Closing first makes the test independent of what ran before it in the same process.
    Z7_MP4Play_StopSoundEX();
    QByteArray block(320, '\0');
    EXPECT_FALSE(Z7_MP4Play_InputAudioEX(reinterpret_cast<const uchar *>(block.data()), 320, 1));
}

} // namespace
