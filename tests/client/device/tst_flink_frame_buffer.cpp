/*
 * Feeds flink_frame_buffer fragments of hand-made frames and checks that it joins or refuses them.
 * make_frame() lays header and payload in one byte array, each case cuts that array into ranges,
 * and the test appends them in turn until one is refused. The log is compared as well, because
 * append() returns only success or failure. The last test begins a new frame while another is half
 * built.
 */
#include "stream_fixture.h"

#include <client/device/flink_frame_buffer.h>

#include <cstring>

namespace {

// The two lengths are separate so that a header can declare more or less than really follows it.
QByteArray make_frame(uint32_t payload_len, uint32_t declared_len)
{
    kuvo_frame_hdr hdr = {};
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_type = KUVO_FRAME_I;
    hdr.frame_len = declared_len;
    QByteArray b(reinterpret_cast<const char *>(&hdr), sizeof(hdr));
    // Multiples of 7 repeat only after 256 bytes, so a fragment put in the wrong place shows up in
    // the comparison.
    for (uint32_t i = 0; i < payload_len; ++i)
        b.append(char(i * 7));
    return b;
}

// Offsets count from the start of the header, not of the payload.
struct fragment
{
    int from;
    int to; // exclusive, -1 for the end
    uint32_t flags;
};

struct buffer_case
{
    const char *name;
    uint32_t payload_len;
    uint32_t declared_len;
    std::vector<fragment> fragments;
    bool complete;       // the last append succeeds and the frame is intact
    const char *message; // expected log line, or nullptr
};

void PrintTo(const buffer_case &c, std::ostream *os)
{
    *os << c.name;
}

class FrameBufferAppend : public ::testing::TestWithParam<buffer_case>
{
protected:
    void SetUp() override { log_capture::install(); }
};

} // namespace

TEST_P(FrameBufferAppend, ReassemblesOrRefuses)
{
    const buffer_case &c = GetParam();
    const QByteArray frame = make_frame(c.payload_len, c.declared_len);
    flink_frame_buffer buffer;
    bool ok = true;
    for (const fragment &f : c.fragments) {
        const int to = f.to < 0 ? frame.size() : f.to;
        ok = buffer.append(reinterpret_cast<const uint8_t *>(frame.constData()) + f.from,
                           uint32_t(to - f.from), f.flags);
        // Stopping here keeps the refusal in ok, where a later fragment's success would overwrite
        // it.
        if (!ok)
            break;
    }
    EXPECT_EQ(ok, c.complete);
    if (c.complete) {
        ASSERT_EQ(buffer.fill(), uint32_t(frame.size()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer.data()), frame.size()), frame);
    }
    if (c.message) {
        EXPECT_TRUE(log_capture::contains(c.message))
            << log_capture::lines().join("\n").toStdString();
    }
}

using F = flink_frame_buffer;
// The header takes 36 bytes, so 1000 bytes of payload make a frame of 1036. MoreThanDeclared
// announces 536 in all, but 100 and 936 bytes arrive. In the last case, 36 added to 0xFFFFFFF0 in
// 32 bits would wrap to 20 and look harmless.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameBufferAppend,
    ::testing::Values(
        buffer_case{"ThreeFragments",
                    1000,
                    1000,
                    {{0, 100, F::FIRST}, {100, 600, 0}, {600, -1, F::LAST}},
                    true,
                    nullptr},
        buffer_case{"OneByteShort",
                    1000,
                    1001,
                    {{0, 100, F::FIRST}, {100, -1, F::LAST}},
                    false,
                    "Frame not complete."},
        buffer_case{"ContinuationWithoutHeader",
                    1000,
                    1000,
                    {{100, -1, F::LAST}},
                    false,
                    "No frame header"},
        buffer_case{
            "FirstShorterThanHeader", 1000, 1000, {{0, 20, F::FIRST}}, false, "data len 20."},
        buffer_case{"MoreThanDeclared",
                    1000,
                    500,
                    {{0, 100, F::FIRST}, {100, -1, F::LAST}},
                    false,
                    "m_rcvpos 100 len 936"},
        buffer_case{
            "HugeDeclaredSizeRefused", 100, 0xFFFFFFF0u, {{0, -1, F::FIRST}}, false, "dropped."}),
    [](const ::testing::TestParamInfo<buffer_case> &info) { return info.param.name; });

TEST(FrameBuffer, NewFirstFragmentDiscardsHalfBuiltFrame)
{
    const QByteArray a = make_frame(500, 500);
    const QByteArray b = make_frame(300, 300);
    flink_frame_buffer buffer;
    const auto *pa = reinterpret_cast<const uint8_t *>(a.constData());
    const auto *pb = reinterpret_cast<const uint8_t *>(b.constData());
    ASSERT_TRUE(buffer.append(pa, 200, F::FIRST));
    // FIRST starts over at the beginning, so the 200 bytes of the unfinished frame must not stand
    // before the 336 bytes of this one.
    ASSERT_TRUE(buffer.append(pb, 100, F::FIRST));
    ASSERT_TRUE(buffer.append(pb + 100, uint32_t(b.size() - 100), F::LAST));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer.data()), b.size()), b);
    // Grown once to the larger frame and reused.
    EXPECT_EQ(buffer.capacity(), uint32_t(a.size()));
}
