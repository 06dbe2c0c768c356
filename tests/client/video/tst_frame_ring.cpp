/*
 * Tests the ring that passes frames from a writer to a reader: where frames land, what happens at
 * the ring's end, when frames are dropped and which misuse ends the process. Most tests go through
 * Ring, which brings a 1000-byte ring to position 0 so that the offsets can be worked out by hand.
 * Its push stores a generated frame, and its take fetches, checks and releases one. Captured log
 * messages tell a refused frame from one that was skipped or copied.
 */
#include <client/video/FrameRingBuffer.h>

#include "ring_frames.h"
#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr uint32_t kCapacity = 1000;

// A started ring of 1000 bytes and the address of its first byte.
struct Ring
{
    Ring()
    {
        EXPECT_TRUE(ring.init());
        // The first frame of a fresh ring lands at offset 0.
        push(0, 9, 100);
        const kuvo_frame_hdr *first = ring.fetch();
        // The frame lies in one piece at offset 0, so its address is the ring's first byte.
        base = reinterpret_cast<const uint8_t *>(first);
        ring.release(first);
        // The read and write positions are now both 100; bring them back to 0.
        push(1, 9, kCapacity - 100);
        ring.release(ring.fetch());
    }

    // The size includes the header, so it cannot be smaller than KUVO_FRAME_HDR_SIZE. The bytes
    // are freed on return, so the ring has to hold its own copy.
    void push(uint32_t no, uint32_t type, size_t size)
    {
        const std::vector<uint8_t> bytes = makeRingFrame(no, type, size);
        ring.push(ringHeader(bytes));
    }
    // Fetches, checks and releases the next frame; its number, or -1 for none.
    int take(const uint8_t **at = nullptr)
    {
        const kuvo_frame_hdr *frame = ring.fetch();
        if (!frame)
            return -1;
        EXPECT_TRUE(ringFrameIntact(frame)) << "frame " << frame->frame_no;
        if (at)
            *at = reinterpret_cast<const uint8_t *>(frame);
        // Read before the release, after which the frame's memory belongs to the ring again. The
        // address given through at is for comparing, not for reading.
        const int no = int(frame->frame_no);
        ring.release(frame);
        return no;
    }
    bool inRing(const uint8_t *p) const { return p >= base && p < base + kCapacity; }

    FrameRingBuffer ring{kCapacity};
    // Set once in the constructor and not refreshed when a test calls deinit and init.
    const uint8_t *base = nullptr;
};

} // namespace

TEST(FrameRingTest, FreshRingStartsAtItsFirstByte)
{
    Ring r;
    const uint8_t *at = nullptr;
    r.push(7, 9, 50);
    EXPECT_EQ(r.take(&at), 7);
    EXPECT_EQ(at, r.base);
}

struct FullRow
{
    // Also becomes the test's name, so it may hold just letters, digits and underscores.
    const char *name;
    // Brings the ring into the state to test; returns the free space left.
    std::function<size_t(Ring &)> prepare;
    // The critical messages the refused push must log, in order.
    QStringList dropMessages;
};

// Without this googletest would print the row as raw bytes.
void PrintTo(const FullRow &row, std::ostream *os)
{
    *os << row.name;
}

class FrameRingFull : public ::testing::TestWithParam<FullRow>
{
};

// A frame that took the last free byte would bring the write position onto the read position,
// which is also how an empty ring looks. So of 1000 free bytes 999 can be used.
TEST_P(FrameRingFull, DropsAFrameAsLargeAsTheFreeSpaceAndTakesOneByteLess)
{
    Ring r;
    const size_t free = GetParam().prepare(r);
    {
        // The capture ends with this block, so it holds the messages of the refused push alone.
        test_support::message_capture messages;
        r.push(100, 9, free);
        EXPECT_EQ(messages.criticals(), GetParam().dropMessages);
    }
    r.push(101, 9, free - 1);
    // Drains the ring: the first row gives 101, the second 12 and then 101. The ring is nearly
    // full here, but with no rule frame in it nothing is skipped.
    std::vector<int> got;
    for (int no; (no = r.take()) != -1;)
        got.push_back(no);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), 101);
    EXPECT_EQ(std::count(got.begin(), got.end(), 100), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FrameRingFull,
    ::testing::Values(FullRow{"writeAtOrAfterRead", [](Ring &) { return size_t(kCapacity); },
                              QStringList{
                                  "dataSize[1000] > leftSize[1000], mWritePos[0] mReadPos[0] "
                                  "mFrames.size() 0 drop frame!"}},
                      FullRow{"writeBeforeRead",
                              [](Ring &r) {
                                  r.push(10, 9, 300); // 0..300
                                  r.take();
                                  r.push(11, 9, 500); // 300..800
                                  // 500 bytes are free at this point. The frame puts 200 bytes at
                                  // the ring's end and 200 at its start.
                                  r.push(12, 9, 400); // 800..200, wrapping
                                  EXPECT_EQ(r.take(), 11);
                                  // Frame 12 is still stored from 800 round to 200, which leaves
                                  // the 600 bytes between the two positions.
                                  return size_t(800 - 200);
                              },
                              QStringList{"mReadPos 800, mWritePos 200, mFrames.size() 1.",
                                          "dataSize[600] > leftSize[600], drop frame!."}}),
    [](const ::testing::TestParamInfo<FullRow> &info) { return std::string(info.param.name); });

TEST(FrameRingTest, FrameEndingAtTheRingEndIsStoredInOnePieceAndTheWriteWrapsToZero)
{
    Ring r;
    r.push(1, 9, 300);
    r.take();
    const uint8_t *at = nullptr;
    r.push(2, 9, kCapacity - 300); // 300..1000
    EXPECT_EQ(r.take(&at), 2);
    EXPECT_EQ(at, r.base + 300);
    // Lands at offset 0, which shows that the write position went from 1000 to 0 and did not stay
    // at the end.
    r.push(3, 9, 40);
    EXPECT_EQ(r.take(&at), 3);
    EXPECT_EQ(at, r.base);
}

TEST(FrameRingTest, WrappedFrameIsHandedOutAsAContiguousCopy)
{
    Ring r;
    r.push(1, 9, 800); // 0..800
    r.take();
    r.push(2, 9, 400); // 800..200, wrapping
    r.push(3, 9, 100); // 200..300

    test_support::message_capture messages;
    const uint8_t *at = nullptr;
    EXPECT_EQ(r.take(&at), 2);
    // The stored bytes are split, 200 at each end of the ring, so the frame has to come from
    // memory outside it.
    EXPECT_FALSE(r.inRing(at));
    // The one debug message comes with the copy.
    EXPECT_EQ(messages.of(QtDebugMsg).size(), 1);

    // Releasing the copy freed the stored bytes: the next frame is in place.
    EXPECT_EQ(r.take(&at), 3);
    EXPECT_EQ(at, r.base + 200);
}

TEST(FrameRingTest, HeaderIsReadAcrossTheRingEnd)
{
    Ring r;
    r.push(1, 9, 980); // 0..980
    r.take();
    // The 36 header bytes split into 20 at the end and 16 at the start; the frame ends at offset
    // 40.
    r.push(2, 27, 60); // header at 980..1016, split by the ring's end
    const kuvo_frame_hdr *frame = r.ring.fetch();
    ASSERT_NE(frame, nullptr);
    const kuvo_frame_hdr header = r.ring.peekHeader(frame);
    EXPECT_EQ(header.frame_no, 2u);
    EXPECT_EQ(header.frame_type, 27u);
    EXPECT_TRUE(ringFrameIntact(frame));
    r.ring.release(frame);
}

struct SkipRow
{
    const char *name;
    std::vector<uint32_t> types; // of the stored frames, oldest first
    std::vector<int> fetched;    // numbers (= index) fetched until empty
};

void PrintTo(const SkipRow &row, std::ostream *os)
{
    *os << row.name;
}

class FrameRingSkip : public ::testing::TestWithParam<SkipRow>
{
};

// When little space is left, a fetch drops the frames older than the newest rule frame, type 27
// here. With {27, 9, 27, 27, 9, 8} that is frame 3, so 0 to 2 are lost and 3, 4, 5 come out.
// Without a rule frame nothing is dropped.
TEST_P(FrameRingSkip, NearlyFullRingSkipsToTheNewestRuleFrame)
{
    Ring r;
    const SkipRow &row = GetParam();
    // Frames of 200, 200, ...; together 960 of 1000 bytes: 40 free, below 50.
    const size_t size = 960 / row.types.size();
    for (size_t i = 0; i < row.types.size(); ++i)
        r.push(uint32_t(i), row.types[i], size);

    test_support::message_capture messages;
    std::vector<int> got;
    for (int no; (no = r.take()) != -1;)
        got.push_back(no);
    EXPECT_EQ(got, row.fetched);
    // One warning for the whole drain: after the first release at least 40 + 160 = 200 bytes are
    // free. It is logged even when no frame is dropped.
    EXPECT_EQ(messages.of(QtWarningMsg), QStringList{"leftSize 40, drop frame."});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameRingSkip,
    ::testing::Values(SkipRow{"noRuleFrame", {9, 9, 9, 9}, {0, 1, 2, 3}},
                      SkipRow{"severalRuleFrames", {27, 9, 27, 27, 9, 8}, {3, 4, 5}},
                      SkipRow{"newestIsRuleFrame", {9, 9, 27}, {2}}),
    [](const ::testing::TestParamInfo<SkipRow> &info) { return std::string(info.param.name); });

TEST(FrameRingTest, PushWhileStoppedIsDroppedSilently)
{
    // A bare buffer, because Ring would already have started it.
    FrameRingBuffer ring(kCapacity);
    const std::vector<uint8_t> frame = makeRingFrame(1, 9, 100);
    test_support::message_capture messages;
    ring.push(ringHeader(frame));
    ASSERT_TRUE(ring.init());
    EXPECT_EQ(ring.fetch(), nullptr);
    ring.deinit();
    // Tried again after deinit, since a ring that has run may behave differently from one not yet
    // started.
    ring.push(ringHeader(frame));
    ASSERT_TRUE(ring.init());
    EXPECT_EQ(ring.fetch(), nullptr);
    EXPECT_TRUE(messages.criticals().isEmpty());
}

TEST(FrameRingTest, BadFramesAreRefusedWithAMessage)
{
    Ring r;
    std::vector<uint8_t> bad = makeRingFrame(1, 9, 100);
    // Overwrites the start code, the first four bytes, with 0x1234 in little-endian order.
    bad[0] = 0x34;
    bad[1] = 0x12;
    bad[2] = 0;
    bad[3] = 0;
    test_support::message_capture messages;
    r.ring.push(nullptr);
    r.ring.push(ringHeader(bad));
    EXPECT_EQ(messages.criticals(), (QStringList{"Invalid param.", "Invalid start code 0x1234."}));
    EXPECT_EQ(r.take(), -1);
}

TEST(FrameRingTest, LengthNearFourGigabytesIsTooLargeNotSmall)
{
    Ring r;
    // 0xFFFFFFF0 + 36 wraps to 20 in 32 bits, which would fit.
    std::vector<uint8_t> bytes = makeRingFrame(1, 9, 100);
    kuvo_frame_hdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Just the claimed length changes; the memory still holds 100 bytes, so the ring must refuse
    // the frame before it copies by that length.
    header.frame_len = 0xFFFFFFF0u;
    std::memcpy(bytes.data(), &header, sizeof header);

    test_support::message_capture messages;
    r.ring.push(ringHeader(bytes));
    const kuvo_frame_hdr *stored = r.ring.fetch();
    EXPECT_EQ(stored, nullptr);
    // Give it back, or the ring's end would take the process down with it.
    r.ring.release(stored);
    ASSERT_EQ(messages.criticals().size(), 1);
    // 4294967280 + 36 = 4294967316, a sum that needs 64 bits.
    EXPECT_TRUE(messages.criticals()[0].startsWith("dataSize[4294967316] > leftSize[1000]"))
        << messages.criticals()[0].toStdString();
}

TEST(FrameRingTest, ReleaseOfNullDoesNothing)
{
    Ring r;
    r.push(1, 9, 100);
    r.ring.release(nullptr);
    // The frame can still be fetched, so the null release did not upset the count of fetched
    // frames.
    EXPECT_EQ(r.take(), 1);
}

TEST(FrameRingTest, DeinitAndInitStartAgainEmpty)
{
    Ring r;
    r.push(1, 9, 100);
    r.ring.deinit();
    ASSERT_TRUE(r.ring.init());
    EXPECT_EQ(r.take(), -1);
    r.push(2, 9, 100);
    EXPECT_EQ(r.take(), 2);
}

struct MisuseRow
{
    const char *name;
    std::function<void(Ring &)> misuse;
    // Becomes part of a regular expression, so special characters in it would need escaping.
    const char *condition;
};

void PrintTo(const MisuseRow &row, std::ostream *os)
{
    *os << row.name;
}

class FrameRingMisuse : public ::testing::TestWithParam<MisuseRow>
{
};

TEST_P(FrameRingMisuse, EndsTheProcessInsteadOfCorruptingTheRing)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child process runs the test again from its start, so it builds a
    // ring of its own.
    Ring r;
    // The exit code is 0 even for a failed assertion, so the message on stderr is what proves the
    // right check fired. A misuse that simply returned would fail the test.
    EXPECT_EXIT(GetParam().misuse(r), ::testing::ExitedWithCode(0),
                std::string("ASSERT!\n >Condition: ") + GetParam().condition);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameRingMisuse,
    ::testing::Values(MisuseRow{"secondFetch",
                                [](Ring &r) {
                                    r.push(1, 9, 100);
                                    r.push(2, 9, 100);
                                    r.ring.fetch();
                                    r.ring.fetch();
                                },
                                "mFetchCnt == 0"},
                      MisuseRow{"releaseWithoutFetch",
                                [](Ring &r) {
                                    r.push(1, 9, 100);
                                    // Equal in content to the stored frame, which shows that it is
                                    // the missing fetch that counts.
                                    const std::vector<uint8_t> other = makeRingFrame(1, 9, 100);
                                    r.ring.release(ringHeader(other));
                                },
                                "mFetchCnt == 1"},
                      MisuseRow{"releaseOfAForeignFrame",
                                [](Ring &r) {
                                    r.push(1, 9, 100);
                                    r.ring.fetch();
                                    // A byte-for-byte twin of the fetched frame at another
                                    // address: release goes by the pointer, not by the content.
                                    const std::vector<uint8_t> other = makeRingFrame(1, 9, 100);
                                    r.ring.release(ringHeader(other));
                                },
                                "given == mCopy"},
                      MisuseRow{"releaseOfAForeignFrameWhileACopyIsOut",
                                [](Ring &r) {
                                    r.push(1, 9, 800);
                                    r.take();
                                    r.push(2, 9, 400); // wraps
                                    // Frame 2 is split by the ring's end, so this fetch hands out
                                    // a copy and the foreign pointer is checked against a real
                                    // one.
                                    r.ring.fetch();
                                    const std::vector<uint8_t> other = makeRingFrame(2, 9, 400);
                                    r.ring.release(ringHeader(other));
                                },
                                "given == mCopy"},
                      MisuseRow{"deinitWhileAFrameIsOut",
                                [](Ring &r) {
                                    r.push(1, 9, 100);
                                    r.ring.fetch();
                                    // Stopping the ring now would leave the reader with a frame it
                                    // has not given back.
                                    r.ring.deinit();
                                },
                                "mFetchCnt == 0"}),
    [](const ::testing::TestParamInfo<MisuseRow> &info) { return std::string(info.param.name); });
