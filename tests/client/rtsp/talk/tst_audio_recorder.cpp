// The microphone recorder: 320-sample blocks cut from whatever amounts the
// device has ready at each run, and every failing start step.
#include "talk_fixture.h"

#include <client/rtsp/audio_recorder.h>
#include <platform/sound/g711.h>

#include <support/test_support.h>

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

using talk_test::fake_capture;
using talk_test::fake_device_state;

namespace {

// Collects coded blocks under a mutex, as they may arrive on another thread than the test's. The
// mutex makes the sink non-copyable, so the tests give the recorder a lambda that shares ownership
// of it.
struct block_sink
{
    std::mutex mutex;
    std::vector<std::string> blocks;

    void operator()(const char *data, int size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.emplace_back(data, size_t(size));
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
};

audio_recorder::capture_factory factory_of(const std::shared_ptr<fake_device_state> &state)
{
    // Each call makes a new device on the same state, so the counters and the sample position
    // carry over a restart.
    return [state] { return std::make_unique<fake_capture>(state); };
}

struct cut_row
{
    const char *name;
    std::vector<int> chunks; // samples ready at successive runs
};

// Lets GoogleTest show the row's name in its messages instead of the raw bytes of the struct.
void PrintTo(const cut_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderBlocks : public ::testing::TestWithParam<cut_row>
{
};

// Feeds the amounts of one row and checks that the blocks hold the samples without gap or repeat.
// OddAmounts adds up to 2565 samples: eight blocks and 5 samples left pending.
TEST_P(RecorderBlocks, EverySampleIsCodedOnceInOrder)
{
    auto state = std::make_shared<fake_device_state>();
    state->chunks = GetParam().chunks;
    int total = 0;
    for (int c : state->chunks)
        total += c;
    audio_recorder recorder(factory_of(state));
    auto sink = std::make_shared<block_sink>();
    ASSERT_TRUE(recorder.start(2, [sink](const char *d, int s) { (*sink)(d, s); }));
    // Sizes are in bytes of 16-bit samples: 320 samples make 640 bytes, and 16 such blocks hold
    // 5120 samples, fewer than the 6001 of the last row.
    EXPECT_EQ(recorder.block_size(), 640);
    EXPECT_EQ(recorder.buffer_size(), 16 * 640);
    ASSERT_TRUE(test_support::wait_until([&] { return state->all_given(); }, 20000));
    // One more run after the last amount, so its blocks are out too.
    const int reads = state->reads;
    // all_given() turns true inside the read that hands out the last amount, before its samples
    // are coded. Waiting for two further reads gives that run time to finish.
    ASSERT_TRUE(test_support::wait_until([&] { return state->reads > reads + 1; }, 5000));
    EXPECT_EQ(recorder.pending_samples(), total % 320);
    recorder.stop();

    // From here the blocks are read without the mutex, which relies on stop() having ended the
    // capture.
    ASSERT_EQ(sink->count(), size_t(total / 320));
    uint64_t i = 0;
    for (const std::string &block : sink->blocks) {
        // G.711 codes a sample in one byte, so a block of 320 samples is 320 bytes long. The index
        // i runs on across blocks, so a lost or doubled sample shows as a mismatch.
        ASSERT_EQ(block.size(), 320u);
        for (char c : block) {
            ASSERT_EQ(uint8_t(c), sound::linear_to_ulaw(talk_test::sample_at(i))) << "sample " << i;
            ++i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, RecorderBlocks,
    ::testing::Values(cut_row{"OddAmounts", {1, 319, 321, 641, 7, 313, 960, 3}},
                      cut_row{"WholeBlocks", {320, 320, 640}},
                      cut_row{"TwoBlocksAndTwoSamples", {642}},
                      cut_row{"LessThanABlockPerRun", {100, 100, 100, 100, 100, 100, 100}},
                      cut_row{"NothingAtSomeRuns", {0, 0, 500, 0, 140, 0}},
                      cut_row{"MoreThanTheRingAtOnce", {6001}}),
    [](const auto &info) { return std::string(info.param.name); });

// One way for start() to fail, with the log line expected from it. The device rows use the valid
// type 2 and the type rows a working device, so a row has a single cause of failure.
struct failure_row
{
    const char *name;
    int fail_step;
    int type;
    const char *message;
};

void PrintTo(const failure_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderStartFailure : public ::testing::TestWithParam<failure_row>
{
};

// A failed start must leave no device behind and no sizes set, and the same recorder must then
// work with the fault removed.
TEST_P(RecorderStartFailure, ReleasesWhatWasMadeAndCanStartAgain)
{
    const failure_row &row = GetParam();
    auto state = std::make_shared<fake_device_state>();
    state->fail_step = row.fail_step;
    audio_recorder recorder(factory_of(state));
    auto sink = std::make_shared<block_sink>();
    {
        // Limited to this block, so that the count covers the failing start alone.
        talk_test::log_capture log;
        EXPECT_FALSE(recorder.start(row.type, [sink](const char *d, int s) { (*sink)(d, s); }));
        EXPECT_EQ(log.count(row.message), 1) << log.lines().join('\n').toStdString();
    }
    EXPECT_FALSE(recorder.started());
    EXPECT_EQ(recorder.block_size(), 0);
    EXPECT_EQ(recorder.buffer_size(), 0);
    // Compares the two counters instead of fixed numbers, so it holds whether or not the failing
    // step came after a device was made.
    EXPECT_EQ(state->made.load(), state->destroyed.load());
    EXPECT_EQ(state->reads.load(), 0);

    state->fail_step = fake_device_state::none;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Enough for two blocks, with 60 samples left over, so the count of blocks stops at
        // exactly 2.
        state->chunks = {700};
    }
    ASSERT_TRUE(recorder.start(1, [sink](const char *d, int s) { (*sink)(d, s); }));
    EXPECT_TRUE(test_support::wait_until([&] { return sink->count() == 2; }, 10000));
    recorder.stop();
    EXPECT_EQ(state->made.load(), state->destroyed.load());
    // The second start codes A-law.
    ASSERT_EQ(sink->count(), 2u);
    // The failed start read nothing, so the first block of the second one begins at sample 0.
    EXPECT_EQ(uint8_t(sink->blocks[0][0]), sound::linear_to_alaw(talk_test::sample_at(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RecorderStartFailure,
    ::testing::Values(
        failure_row{"DeviceOpen", fake_device_state::open, 2, "snd_pcm_open failed."},
        failure_row{"DeviceFormat", fake_device_state::format, 2, "snd_pcm_hw_params failed."},
        failure_row{"DeviceStart", fake_device_state::start, 2, "snd_pcm_start failed."},
        failure_row{"AudioTypeZero", fake_device_state::none, 0, "Audio type 0 not support."},
        failure_row{"AudioTypeThree", fake_device_state::none, 3, "Audio type 3 not support."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Recorder, SecondStartIsRefusedAndTheFirstGoesOn)
{
    auto state = std::make_shared<fake_device_state>();
    // Ten empty reads separate the two blocks, which leaves time for the refused start in between.
    // The second block then shows that the first recording went on.
    state->chunks = {320, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 320};
    audio_recorder recorder(factory_of(state));
    auto sink = std::make_shared<block_sink>();
    ASSERT_TRUE(recorder.start(2, [sink](const char *d, int s) { (*sink)(d, s); }));
    {
        talk_test::log_capture log;
        EXPECT_FALSE(recorder.start(2, [sink](const char *d, int s) { (*sink)(d, s); }));
        EXPECT_EQ(log.count("All ready started."), 1);
    }
    EXPECT_TRUE(recorder.started());
    EXPECT_TRUE(test_support::wait_until([&] { return sink->count() == 2; }, 10000));
    // The refused start must not even make a device; the one that exists is destroyed by stop().
    EXPECT_EQ(state->made.load(), 1);
    recorder.stop();
    EXPECT_EQ(state->destroyed.load(), 1);
}

TEST(Recorder, StopWaitsForTheRunningCaptureAndSendsNothingAfter)
{
    auto state = std::make_shared<fake_device_state>();
    // 200 blocks' worth, far more than the three waited for, so silence after stop() does not come
    // from a device that ran dry.
    state->chunks.assign(200, 320);
    audio_recorder recorder(factory_of(state));
    auto sink = std::make_shared<block_sink>();
    ASSERT_TRUE(recorder.start(2, [sink](const char *d, int s) { (*sink)(d, s); }));
    ASSERT_TRUE(test_support::wait_until([&] { return sink->count() >= 3; }, 10000));
    recorder.stop();
    // Both counts are taken after stop() returned. A capture still running would raise one of them
    // during the 200 ms pause.
    const size_t at_stop = sink->count();
    const int reads = state->reads;
    QThread::msleep(200);
    EXPECT_EQ(sink->count(), at_stop);
    EXPECT_EQ(state->reads.load(), reads);
    EXPECT_FALSE(recorder.started());
}

} // namespace
