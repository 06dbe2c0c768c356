// Frames rebuilt from RTP packets of the stand-in's clips come out as their
// source access units, with the header the receiver relies on.
#include "rtp_fixture.h"

#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/PxhTrailer.h"
#include <client/common/kuvo_frame_hdr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

// Views the header in place at the start of the frame's bytes instead of copying it. The pointer
// is good only while the Frame's buffer lives, and the buffer must hold a whole header.
const kuvo_frame_hdr *hdr_of(const Frame &f)
{
    return reinterpret_cast<const kuvo_frame_hdr *>(f.data.data());
}

// The elementary stream begins behind the 36 header bytes, so a frame of 1036 bytes yields 1000. A
// frame shorter than 36 bytes must not be passed in.
Bytes payload_of(const Frame &f)
{
    return Bytes(f.data.begin() + 36, f.data.end());
}

// One intra slice is enough to make the access unit a key frame: type 5 (IDR) in H.264, or 16 to
// 21 (BLA, IDR and CRA) in H.265. The tests map the result to frame_type 1 for key frames and 9
// for the rest.
bool is_key(const AccessUnit &au, bool h265)
{
    for (const Nal &n : au.nals) {
        int t = n.type(h265);
        if (h265 ? (t >= 16 && t <= 21) : t == 5)
            return true;
    }
    return false;
}

// The returned pointers refer to elements of log.frames, so the log must outlive them and must not
// receive further packets while they are in use.
std::vector<const Frame *> video_frames(const SinkLog &log)
{
    std::vector<const Frame *> out;
    // Events of another class, such as the payload type error, and the size notices of type 14
    // share the log with the pictures and are left out here.
    for (const Frame &f : log.frames)
        if (f.eventClass == 0 && f.frameType != 14)
            out.push_back(&f);
    return out;
}

// A session wired to its own log. The session holds the log's address, so a Receiver must stay
// where it was built: a copy would still write to the first one's log.
struct Receiver
{
    explicit Receiver(bool h265, int openFlags = 0)
    {
        // Stream type 7 selects H.265 and 0 H.264. Payload type 96 has to match the packets' RTP
        // headers, otherwise the session reports error 18 instead of building frames.
        s.SetStreamType(h265 ? 7 : 0);
        s.SetOpenFlags(openFlags);
        s.SetPayloadType(96);
        s.SetSink(nullptr, SinkLog::sink, &log);
    }
    void feed(const std::vector<RtpPacket> &packets)
    {
        // Return values are dropped here; tests that care about them call DealRecvPacket
        // themselves.
        for (const RtpPacket &p : packets)
            s.DealRecvPacket(p.data.data(), static_cast<int>(p.data.size()));
    }
    // Declared before the session so that it is destroyed after it: the session's sink pointer
    // stays valid for the session's whole life.
    SinkLog log;
    CH264RtpSession s;
};

std::vector<AccessUnit> clip(const char *name, bool h265, size_t count = 50)
{
    // A clip with fewer access units than asked for comes back at its own length, which is why
    // callers that index into it check the size first.
    std::vector<AccessUnit> aus = load_clip(name, h265);
    if (aus.size() > count)
        aus.resize(count);
    return aus;
}

// Every access unit comes out whole, in order, as frame n + 1.
void expect_identical(const std::vector<const Frame *> &frames, const std::vector<AccessUnit> &aus,
                      bool h265, int width, int height, bool replay = false)
{
    // The loop indexes both vectors by the same i, so unequal sizes must stop it. A fatal
    // assertion in a helper returns only from the helper; the calling test runs on.
    ASSERT_EQ(frames.size(), aus.size());
    for (size_t i = 0; i < aus.size(); ++i) {
        const kuvo_frame_hdr *h = hdr_of(*frames[i]);
        // 3600 ticks of the 90 kHz clock are 40 ms, or 25 pictures a second. Frame 1 has timestamp
        // 93600, which gives time_sec 1 and time_usec 3600 * 1000000 / 90000 = 40000.
        uint32_t ts = 90000 + static_cast<uint32_t>(i) * 3600;
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(h->start_code, KUVO_FRAME_STARTCODE);
        EXPECT_EQ(h->frame_type, is_key(aus[i], h265) ? 1u : 9u);
        EXPECT_EQ(frames[i]->frameType, static_cast<int>(h->frame_type));
        EXPECT_EQ(h->frame_no, i + 1);
        // frame_len counts the payload alone, without the 36 bytes of the header itself.
        EXPECT_EQ(h->frame_len, frames[i]->data.size() - 36);
        EXPECT_EQ(h->codec_id, h265 ? 16 : 8);
        EXPECT_EQ(h->timestamp, ts);
        EXPECT_EQ(h->width, width);
        EXPECT_EQ(h->height, height);
        // With the replay extension the wall time comes from the packets: a fixed base plus the
        // whole seconds of the timestamp, and a constant 250000 microseconds. Without it the time
        // is derived from the timestamp alone.
        if (replay) {
            EXPECT_EQ(h->time_sec, 1893456000u + ts / 90000);
            EXPECT_EQ(h->time_usec, 250000u);
        } else {
            EXPECT_EQ(h->time_sec, ts / 90000);
            // The ull factor is needed: the remainder can reach 86400, and 86400 * 1000000 does
            // not fit in 32 bits.
            EXPECT_EQ(h->time_usec, (ts % 90000) * 1000000ull / 90000);
        }
        EXPECT_TRUE(payload_of(*frames[i]) == aus[i].annexB());
    }
}

// One clip sent with one way of packing. The trailing fields have defaults, so a row names
// padding, CSRC count and replay only when it uses them.
struct ClipCase
{
    const char *name;
    const char *clip;
    bool h265;
    Pack pack;
    int mtu;
    int width, height;
    // Sequence number of the first packet. Starting at 65530, the seventh packet wraps to 0, and
    // the session must not take the wrap for a loss.
    uint16_t firstSeq;
    int padding = 0, csrc = 0;
    bool replay = false;
};

class ClipFrames : public testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipFrames, ComeOutAsTheirAccessUnits)
{
    const ClipCase &c = GetParam();
    std::vector<AccessUnit> aus = clip(c.clip, c.h265);
    // The clips' second key frame is access unit 25. More than 26 units ensures that it and at
    // least one picture after it are checked.
    ASSERT_GT(aus.size(), 26u);
    RtpOptions o;
    o.mtu = c.mtu;
    o.padding = c.padding;
    o.csrc = c.csrc;
    o.replayExt = c.replay;
    Receiver r(c.h265);
    r.feed(packetise(aus, c.h265, c.pack, o, c.firstSeq));
    expect_identical(video_frames(r.log), aus, c.h265, c.width, c.height, c.replay);
}

// An mtu of 200 forces slices into many fragments, while 60000 lets whole units travel together in
// one aggregation packet. The sub-stream clips are 320x180, the main ones 640x360, which shows
// that the size in the header is read from the stream.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipFrames,
    testing::Values(
        ClipCase{"H264SingleAndFuA", "ch0_main.h264", false, Pack::Single, 1200, 640, 360, 1000},
        ClipCase{"H264AllFuA", "ch0_main.h264", false, Pack::FuA, 200, 640, 360, 1000},
        ClipCase{"H264StapA", "ch0_main.h264", false, Pack::StapA, 1200, 640, 360, 1000},
        ClipCase{"H264StapAWholeUnits", "ch1_sub.h264", false, Pack::StapA, 60000, 320, 180, 7},
        ClipCase{"H264SubStream", "ch0_sub.h264", false, Pack::Single, 1200, 320, 180, 1000},
        ClipCase{"H264WrapAt65535", "ch0_main.h264", false, Pack::FuA, 300, 640, 360, 65200},
        ClipCase{"H264StartAtZero", "ch0_main.h264", false, Pack::Single, 1200, 640, 360, 0},
        ClipCase{"H264PaddingAndCsrc", "ch0_main.h264", false, Pack::FuA, 500, 640, 360, 1000, 7,
                 3},
        ClipCase{"H264ReplayTime", "ch0_main.h264", false, Pack::FuA, 500, 640, 360, 1000, 0, 0,
                 true},
        ClipCase{"H265Single", "ch0_main.h265", true, Pack::Single, 1200, 640, 360, 1000},
        ClipCase{"H265AllFu", "ch0_main.h265", true, Pack::FuA, 200, 640, 360, 1000},
        ClipCase{"H265Aggregation", "ch0_main.h265", true, Pack::StapA, 1200, 640, 360, 1000},
        ClipCase{"H265AggregationWholeUnits", "ch2_sub.h265", true, Pack::StapA, 60000, 320, 180,
                 65530},
        ClipCase{"H265PaddingCsrcReplay", "ch0_main.h265", true, Pack::FuA, 700, 640, 360, 1000, 2,
                 1, true}),
    [](const testing::TestParamInfo<ClipCase> &i) { return std::string(i.param.name); });

// Losses: the frame a loss breaks is dropped, every other one is intact.
enum class Drop { MiddleFragment, DelimiterBeforeSlice };

// One packet of access unit au is removed. expectDelivered says whether that access unit still
// comes out; all others must come out in either case.
struct LossCase
{
    const char *name;
    Pack pack;
    int mtu;
    int au;
    Drop drop;
    bool seqZeroBefore; // the packet before the dropped one carries number 0
    bool expectDelivered;
};

class Loss : public testing::TestWithParam<LossCase>
{
};

// Packetises twice: first to learn which packet indexes belong to the access unit, then with the
// sequence numbers the case needs. Packing and mtu are the same both times, so the indexes carry
// over.
TEST_P(Loss, DropsOnlyTheBrokenFrame)
{
    const LossCase &c = GetParam();
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false);
    // This first set is only searched for indexes and is not fed to a session, so its payload type
    // and sequence numbers do not matter.
    std::vector<RtpPacket> probe = packetise(aus, false, c.pack, RtpOptions{1, 0, c.mtu});
    int victim = -1;
    std::vector<int> ofAu;
    for (size_t i = 0; i < probe.size(); ++i)
        if (probe[i].au == c.au)
            ofAu.push_back(static_cast<int>(i));
    // Three is the smallest count for which the middle pick stays in range: 3 / 2 + 1 = 2 is the
    // last packet, while two packets would give index 2 of 2.
    ASSERT_GE(ofAu.size(), 3u);
    // Of ten packets the middle pick is number 6, well inside the fragments. The other kind takes
    // the access unit's first packet, the delimiter.
    victim = c.drop == Drop::MiddleFragment ? ofAu[ofAu.size() / 2 + 1] : ofAu[0];
    // Packet i carries first + i modulo 65536. With victim 12, first is 65525, so packet 11 gets
    // number 0 and the removed one number 1. That catches a session that treats 0 as "no previous
    // packet".
    uint16_t first = c.seqZeroBefore ? static_cast<uint16_t>(1 - victim) : 1000;
    RtpOptions o;
    o.mtu = c.mtu;
    std::vector<RtpPacket> packets = packetise(aus, false, c.pack, o, first);
    // Erasing after numbering leaves the gap in the sequence numbers, which is how the session can
    // notice the loss.
    packets.erase(packets.begin() + victim);
    Receiver r(false);
    r.feed(packets);
    std::vector<const Frame *> frames = video_frames(r.log);
    std::set<uint32_t> seen;
    for (const Frame *f : frames) {
        const kuvo_frame_hdr *h = hdr_of(*f);
        // Dropped frames shift positions in the log, so the source access unit is recovered from
        // the timestamp: 108000 gives (108000 - 90000) / 3600 = 5.
        int index = static_cast<int>((h->timestamp - 90000) / 3600);
        seen.insert(static_cast<uint32_t>(index));
        // The damaged unit itself lacks its delimiter and cannot equal its source, so only its key
        // frame type is checked when it does come out.
        if (index != c.au)
            EXPECT_TRUE(payload_of(*f) == aus[static_cast<size_t>(index)].annexB()) << index;
        else
            EXPECT_EQ(h->frame_type, 1u);
    }
    // The frames after a dropped P frame are expected too: with one slice per picture the session
    // does not hold back output until the next key frame.
    for (size_t i = 0; i < aus.size(); ++i)
        EXPECT_EQ(seen.count(static_cast<uint32_t>(i)) == 1,
                  static_cast<int>(i) != c.au || c.expectDelivered)
            << i;
}

// Access unit 25 is a key frame, 5 and 7 are P frames. The same lost delimiter costs the P frame
// but not the key frame, whereas a lost fragment costs either.
INSTANTIATE_TEST_SUITE_P(
    Cases, Loss,
    testing::Values(
        LossCase{"InsideFuA", Pack::FuA, 200, 7, Drop::MiddleFragment, false, false},
        LossCase{"InsideKeyFrameFuA", Pack::FuA, 200, 25, Drop::MiddleFragment, false, false},
        LossCase{"BeforePSlice", Pack::Single, 1200, 5, Drop::DelimiterBeforeSlice, false, false},
        LossCase{"BeforeISlice", Pack::Single, 1200, 25, Drop::DelimiterBeforeSlice, false, true},
        LossCase{"AfterSequenceNumberZero", Pack::Single, 1200, 5, Drop::DelimiterBeforeSlice, true,
                 false}),
    [](const testing::TestParamInfo<LossCase> &i) { return std::string(i.param.name); });

// The end fragment of a P frame's last slice is lost and the next access
// unit (a key frame) begins with another kind of unit: the cut-off slice is
// dropped with its frame and never joins the key frame.
enum class Follower { Delimiter, ParameterSetAggregate, Sei, FragmentedSlice, SingleSlice };

// follower chooses what the key frame behind the cut-off slice begins with, as each kind of unit
// has to end the pending slice on its own.
struct EndLossCase
{
    const char *name;
    bool h265;
    Follower follower;
};

class EndFragmentLoss : public testing::TestWithParam<EndLossCase>
{
};

// VPS, SPS and PPS are types 32 to 34 in H.265; H.264 has only SPS (7) and PPS (8).
bool is_parameter_set(const Nal &n, bool h265)
{
    int t = n.type(h265);
    return h265 ? t >= 32 && t <= 34 : t == 7 || t == 8;
}

// H.265 slice types lie at 21 and below; for H.264 only the non-IDR slice (1) and the IDR slice
// (5) count.
bool is_slice_nal(const Nal &n, bool h265)
{
    int t = n.type(h265);
    return h265 ? t <= 21 : t == 1 || t == 5;
}

bool is_delimiter(const Nal &n, bool h265)
{
    return n.type(h265) == (h265 ? 35 : 9);
}

// Rewrites the key frame to start with the chosen unit, removes the last packet of the picture
// before it, and checks that this picture is missing while its neighbours match byte for byte.
TEST_P(EndFragmentLoss, CutOffSliceNeverJoinsTheNextPicture)
{
    const EndLossCase &c = GetParam();
    std::vector<AccessUnit> aus = clip(c.h265 ? "ch0_main.h265" : "ch0_main.h264", c.h265);
    // 0 stands for "not found yet". The search begins at 2 so that the victim, key - 1, is not the
    // stream's first picture.
    size_t key = 0;
    for (size_t i = 2; i < aus.size() && !key; ++i)
        if (is_key(aus[i], c.h265))
            key = i;
    ASSERT_GT(key, 1u);
    // What the key frame is sent as, and what must come out for it.
    AccessUnit &follower = aus[key];
    // kept is what the session must deliver for the key frame. It differs from what is sent only
    // in the two slice cases, where the session has to add the stored parameter sets.
    std::vector<Nal> kept;
    Pack pack = Pack::FuA;
    int mtu = 200;
    switch (c.follower) {
    case Follower::Delimiter:
        ASSERT_TRUE(is_delimiter(follower.nals[0], c.h265));
        kept = follower.nals;
        break;
    // Without the delimiter a parameter set comes first, and aggregation packing puts it at the
    // head of an aggregation packet rather than in a packet of its own.
    case Follower::ParameterSetAggregate:
        for (const Nal &n : follower.nals)
            if (!is_delimiter(n, c.h265))
                kept.push_back(n);
        ASSERT_TRUE(is_parameter_set(kept[0], c.h265));
        pack = Pack::StapA;
        break;
    case Follower::Sei: {
        Nal sei;
        if (c.h265)
            sei.data = {0x4e, 0x01, 0x05, 0x11};
        else
            sei.data = {0x06, 0x05, 0x11};
        // The SEI's size byte 0x11 is 17: these 16 bytes and the 'x' behind them. The final 0x80
        // is the stop bit with its padding and is not counted.
        for (int i = 0; i < 16; ++i)
            sei.data.push_back(static_cast<uint8_t>(0x30 + i));
        sei.data.push_back('x');
        sei.data.push_back(0x80);
        kept.push_back(sei);
        for (const Nal &n : follower.nals)
            if (!is_delimiter(n, c.h265))
                kept.push_back(n);
        break;
    }
    case Follower::FragmentedSlice:
    case Follower::SingleSlice:
        // Sent as its slices alone; the stored sets go in front of them.
        for (const Nal &n : follower.nals)
            if (is_parameter_set(n, c.h265))
                kept.push_back(n);
        std::sort(kept.begin(), kept.end(), [&](const Nal &a, const Nal &b) {
            // stored sets are inserted as VPS, SPS, PPS (H.265) or SPS, PPS
            return a.type(c.h265) < b.type(c.h265);
        });
        {
            // The parameter sets were copied to kept above; only after that may the follower be
            // cut down to its slices, since this replaces the list they were read from.
            AccessUnit sent;
            for (const Nal &n : follower.nals)
                if (is_slice_nal(n, c.h265))
                    sent.nals.push_back(n);
            follower = sent;
        }
        for (const Nal &n : follower.nals)
            kept.push_back(n);
        // A packet limit of 60000 sends each slice as a single packet; the other case keeps 200
        // and so begins with a start fragment.
        if (c.follower == Follower::SingleSlice)
            mtu = 60000;
        break;
    }
    // In the remaining cases the follower is sent exactly as it is expected back. The two slice
    // cases have already set their own, shorter list.
    if (c.follower != Follower::FragmentedSlice && c.follower != Follower::SingleSlice)
        follower.nals = kept;
    // Copied only after the follower was rewritten, then the key frame's entry is replaced by the
    // expected units, sets included.
    std::vector<AccessUnit> expected = aus;
    expected[key].nals = kept;
    // Two pictures behind the key frame are kept, enough to show that the stream goes on normally
    // after it.
    aus.resize(key + 3);
    expected.resize(key + 3);

    // The victim's own packets: the large slices travel in fragments, the
    // follower as chosen above.
    std::vector<RtpPacket> packets;
    uint16_t seq = 2000;
    for (size_t i = 0; i < aus.size(); ++i) {
        // Packing and mtu change at the key frame, so each access unit gets its own packetiser.
        // The running sequence number is passed on, otherwise each change would look like a loss.
        Packetiser one(c.h265, i == key ? pack : Pack::FuA, RtpOptions{96, 1, i == key ? mtu : 200},
                       seq);
        one.add(aus[i], 90000 + static_cast<uint32_t>(i) * 3600, static_cast<int>(i));
        seq = static_cast<uint16_t>(seq + one.packets.size());
        packets.insert(packets.end(), one.packets.begin(), one.packets.end());
    }
    // The loop keeps overwriting victim, so it ends at the last packet of the picture before the
    // key frame.
    int victim = -1;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].au == static_cast<int>(key) - 1)
            victim = static_cast<int>(i);
    ASSERT_GE(victim, 0);
    // No CSRC entries are used here, so the payload starts at byte 12. The type sits in the low
    // five bits for H.264 (28 is FU-A) and in bits 1 to 6 for H.265 (49 is FU).
    const Bytes &v = packets[static_cast<size_t>(victim)].data;
    // It is the end fragment of a fragmented unit.
    ASSERT_EQ(c.h265 ? (v[12] >> 1) & 0x3f : v[12] & 0x1f, c.h265 ? 49 : 28);
    // 0x40 is the end bit of the FU header. That header follows a one-byte payload header in H.264
    // and a two-byte one in H.265, hence offset 13 or 14.
    ASSERT_TRUE(v[c.h265 ? 14 : 13] & 0x40);
    packets.erase(packets.begin() + victim);

    Receiver r(c.h265);
    r.feed(packets);
    std::set<size_t> seen;
    for (const Frame *f : video_frames(r.log)) {
        const kuvo_frame_hdr *h = hdr_of(*f);
        size_t index = (h->timestamp - 90000) / 3600;
        ASSERT_LT(index, expected.size());
        // insert reports false for a timestamp seen before, so a picture delivered in two parts or
        // twice fails here.
        EXPECT_TRUE(seen.insert(index).second) << index;
        EXPECT_TRUE(payload_of(*f) == expected[index].annexB()) << "frame of access unit " << index;
        EXPECT_EQ(h->frame_type, is_key(expected[index], c.h265) ? 1u : 9u) << index;
    }
    // Exactly the victim has to be missing. Delivery of the final picture is not checked.
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(seen.count(i), i == key - 1 ? 0u : 1u) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndFragmentLoss,
    testing::Values(EndLossCase{"H264Delimiter", false, Follower::Delimiter},
                    EndLossCase{"H264StapAWithParameterSets", false,
                                Follower::ParameterSetAggregate},
                    EndLossCase{"H264Sei", false, Follower::Sei},
                    EndLossCase{"H264FragmentedKeySlice", false, Follower::FragmentedSlice},
                    EndLossCase{"H264SingleKeySlice", false, Follower::SingleSlice},
                    EndLossCase{"H265Delimiter", true, Follower::Delimiter},
                    EndLossCase{"H265ApWithParameterSets", true, Follower::ParameterSetAggregate},
                    EndLossCase{"H265Sei", true, Follower::Sei},
                    EndLossCase{"H265FragmentedKeySlice", true, Follower::FragmentedSlice},
                    EndLossCase{"H265SingleKeySlice", true, Follower::SingleSlice}),
    [](const testing::TestParamInfo<EndLossCase> &i) { return std::string(i.param.name); });

// A packet of a foreign payload type yields 0 and an event of class 3 with code 18, whose
// frameType field carries the offending type instead of a picture kind. The three pictures already
// delivered stay as they are.
TEST(PayloadType, AnotherTypeReportsError18)
{
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false, 3);
    Receiver r(false);
    r.feed(packetise(aus, false, Pack::Single));
    RtpOptions o;
    o.pt = 97;
    std::vector<RtpPacket> other = packetise(aus, false, Pack::Single, o, 2000);
    EXPECT_EQ(r.s.DealRecvPacket(other[0].data.data(), static_cast<int>(other[0].data.size())), 0);
    ASSERT_FALSE(r.log.frames.empty());
    const Frame &e = r.log.frames.back();
    EXPECT_EQ(e.eventClass, 3);
    EXPECT_EQ(e.code, 18);
    EXPECT_EQ(e.frameType, 97);
    EXPECT_EQ(video_frames(r.log).size(), 3u);
}

// nalSize is the size of the one slice under test; delivered tells on which side of the limit the
// finished frame falls.
struct SizeCase
{
    const char *name;
    size_t nalSize;
    bool delivered;
};

class FrameLimit : public testing::TestWithParam<SizeCase>
{
};

// 0x1F0000 is 2031616 bytes and leaves room below 2 MiB (2097152). A slice of 0x200000 bytes fills
// the limit by itself, so its start code already takes the frame beyond it.
TEST_P(FrameLimit, AtMostTwoMebibytes)
{
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false, 6);
    // Access unit 3 grows a P slice to the size under test.
    Nal &slice = aus[3].nals.back();
    // Filling with 0x5a adds no zero bytes, so the padding cannot form a start code inside the
    // slice. The slice header in front stays intact.
    slice.data.resize(GetParam().nalSize, 0x5a);
    Receiver r(false);
    r.feed(packetise(aus, false, Pack::Single, RtpOptions{96, 1, 1400}));
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), GetParam().delivered ? 6u : 5u);
    const AccessUnit &after = aus[4];
    // When access unit 3 is dropped, access unit 4 moves up to position 3. Its intact payload
    // shows that the oversized frame left nothing behind in the session.
    EXPECT_TRUE(payload_of(*frames[GetParam().delivered ? 4 : 3]) == after.annexB());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameLimit,
                         testing::Values(SizeCase{"Below", 0x1F0000, true},
                                         SizeCase{"Above", 0x200000, false}),
                         [](const testing::TestParamInfo<SizeCase> &i) {
                             return std::string(i.param.name);
                         });

// With open flag 0x1, bit 0 must be set in the flags of each frame, and contents and headers must
// be the same as without the flag.
TEST(OwnBuffers, EveryFrameIsANewBufferForTheReceiver)
{
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false, 30);
    Receiver r(false, 0x1);
    r.feed(packetise(aus, false, Pack::FuA, RtpOptions{96, 1, 300}));
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), aus.size());
    for (const Frame *f : frames)
        EXPECT_EQ(f->flags & 1, 1);
    expect_identical(frames, aus, false, 640, 360);
}

// Out-of-band parameter sets go in front of a key frame that has none, for
// H.265 in the order VPS, SPS, PPS.
std::vector<AccessUnit> without_sets(std::vector<AccessUnit> aus, bool h265, Bytes sets[3])
{
    // aus is a copy, so the caller's units keep their sets. The removed ones land in sets by slot:
    // 0 VPS, 1 SPS, 2 PPS. If a set occurs repeatedly the last one stays, and for H.264 slot 0 is
    // left untouched.
    for (AccessUnit &au : aus) {
        std::vector<Nal> kept;
        for (Nal &n : au.nals) {
            int t = n.type(h265);
            // H.265 types map by subtraction, so SPS 33 becomes slot 1. H.264 types 7 and 8 go to
            // the same slots 1 and 2, and -1 marks a unit that stays in the picture.
            int slot = h265 ? (t >= 32 && t <= 34 ? t - 32 : -1) : (t == 7 ? 1 : t == 8 ? 2 : -1);
            if (slot >= 0)
                sets[slot] = n.data;
            else
                kept.push_back(n);
        }
        au.nals = kept;
    }
    return aus;
}

// Builds what the session should deliver: the sets directly in front of the first key slice,
// behind a delimiter or SEI if there is one. A picture without a key slice is returned unchanged.
AccessUnit with_sets_before_key(const AccessUnit &au, bool h265, const Bytes sets[3])
{
    AccessUnit out;
    bool done = false;
    for (const Nal &n : au.nals) {
        int t = n.type(h265);
        bool key = h265 ? (t >= 16 && t <= 21) : t == 5;
        if (key && !done) {
            // H.264 starts at slot 1 because it has no VPS; an entry from slot 0 would add an
            // empty unit.
            for (int i = h265 ? 0 : 1; i < 3; ++i)
                out.nals.push_back({sets[i]});
            // Further key slices of the same picture must not get the sets a second time.
            done = true;
        }
        out.nals.push_back(n);
    }
    return out;
}

struct SetsCase
{
    const char *name;
    const char *clip;
    bool h265;
    Pack pack;
};

class StoredSets : public testing::TestWithParam<SetsCase>
{
};

// The sets reach the session only through its setters, as they would from an SDP. Each key frame
// must then carry them, and the picture size in the header must still be right for all frames.
TEST_P(StoredSets, GoInFrontOfKeyFramesInOrder)
{
    const SetsCase &c = GetParam();
    Bytes sets[3];
    std::vector<AccessUnit> aus = without_sets(clip(c.clip, c.h265), c.h265, sets);
    Receiver r(c.h265);
    if (c.h265)
        r.s.SetVps(sets[0].data(), static_cast<int>(sets[0].size()));
    r.s.SetSps(sets[1].data(), static_cast<int>(sets[1].size()));
    r.s.SetPps(sets[2].data(), static_cast<int>(sets[2].size()));
    r.feed(packetise(aus, c.h265, c.pack, RtpOptions{96, 1, 400}));
    std::vector<AccessUnit> expected;
    for (const AccessUnit &au : aus)
        expected.push_back(with_sets_before_key(au, c.h265, sets));
    expect_identical(video_frames(r.log), expected, c.h265, 640, 360);
}

// With neither in-band nor stored sets a key frame could not be decoded, so none may come out. The
// test makes no claim about the other frames.
TEST_P(StoredSets, KeyFramesWithoutAnySetsAreDropped)
{
    const SetsCase &c = GetParam();
    Bytes sets[3];
    std::vector<AccessUnit> aus = without_sets(clip(c.clip, c.h265), c.h265, sets);
    Receiver r(c.h265);
    r.feed(packetise(aus, c.h265, c.pack, RtpOptions{96, 1, 400}));
    for (const Frame *f : video_frames(r.log))
        EXPECT_NE(hdr_of(*f)->frame_type, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, StoredSets,
    testing::Values(SetsCase{"H264Single", "ch0_main.h264", false, Pack::Single},
                    SetsCase{"H264FuA", "ch0_main.h264", false, Pack::FuA},
                    SetsCase{"H264StapA", "ch0_main.h264", false, Pack::StapA},
                    SetsCase{"H265Single", "ch0_main.h265", true, Pack::Single},
                    SetsCase{"H265Fu", "ch0_main.h265", true, Pack::FuA},
                    SetsCase{"H265Aggregation", "ch0_main.h265", true, Pack::StapA}),
    [](const testing::TestParamInfo<SetsCase> &i) { return std::string(i.param.name); });

// After a change of resolution the stream's own sets replace those of the
// SDP: a later key frame without sets gets the new ones.
TEST_P(StoredSets, InBandSetsReplaceStoredOnes)
{
    const SetsCase &c = GetParam();
    const char *other = c.h265 ? "ch0_sub.h265" : "ch0_sub.h264";
    Bytes oldSets[3], sets[3];
    // Called only for its side effect of filling oldSets; the stripped units are discarded. The
    // first access unit of the sub stream is a key frame and supplies sets for a smaller picture.
    without_sets(clip(other, c.h265, 1), c.h265, oldSets);
    std::vector<AccessUnit> aus = clip(c.clip, c.h265);
    std::vector<AccessUnit> stripped = without_sets(aus, c.h265, sets);
    // The first group keeps its sets, the second has none.
    for (size_t i = 25; i < aus.size(); ++i)
        aus[i] = stripped[i];
    Receiver r(c.h265);
    if (c.h265)
        r.s.SetVps(oldSets[0].data(), static_cast<int>(oldSets[0].size()));
    r.s.SetSps(oldSets[1].data(), static_cast<int>(oldSets[1].size()));
    r.s.SetPps(oldSets[2].data(), static_cast<int>(oldSets[2].size()));
    r.feed(packetise(aus, c.h265, c.pack, RtpOptions{96, 1, 400}));
    std::vector<AccessUnit> expected = aus;
    // Access unit 25 is the first picture sent without its sets. It must receive those seen in the
    // first group; had the session kept the stored ones, the payload would not match.
    expected[25] = with_sets_before_key(aus[25], c.h265, sets);
    expect_identical(video_frames(r.log), expected, c.h265, 640, 360);
}

struct NoticeCount
{
    int count = 0;
};

// Three stretches are joined: 30 main pictures, 30 sub pictures, and the first 26 sub pictures
// again. Each has key frames at 0 and 25, and only key frames and notices are recorded.
TEST(SizeNotice, OnePerChangeOfPictureSize)
{
    std::vector<AccessUnit> main = clip("ch0_main.h264", false, 30);
    std::vector<AccessUnit> sub = clip("ch0_sub.h264", false, 30);
    std::vector<AccessUnit> aus = main;
    aus.insert(aus.end(), sub.begin(), sub.end());
    // 26 pictures are the fewest that include the second key frame, at index 25.
    aus.insert(aus.end(), sub.begin(), sub.begin() + 26);
    Receiver r(false);
    r.feed(packetise(aus, false, Pack::Single));
    std::vector<int> sizes; // 0 marks a notice
    for (const Frame &f : r.log.frames) {
        if (f.frameType == 14) {
            // A notice has 28 bytes and not a frame header, so it must be told apart by frameType
            // before hdr_of is used on it.
            ASSERT_EQ(f.data.size(), 28u);
            uint32_t magic;
            // Copied out rather than read through a cast pointer, which would break the aliasing
            // rules.
            memcpy(&magic, f.data.data(), 4);
            EXPECT_EQ(magic, 0xAA010000u);
            sizes.push_back(0);
        } else if (hdr_of(f)->frame_type == 1) {
            sizes.push_back(hdr_of(f)->width);
        }
    }
    // main key, key; notice, sub key, key; the same SPS again: no notice.
    EXPECT_EQ(sizes, (std::vector<int>{0, 640, 640, 0, 320, 320, 320, 320}));
}

// An FU-A (or H.265 FU) split at any byte gives the same frame.
class SplitAtEveryByte : public testing::TestWithParam<bool>
{
};

// Rebuilds the second picture with its last slice cut after k bytes, for each k that leaves both
// fragments non-empty. A slice of 10 bytes with a one-byte header is tried with k from 1 to 8.
TEST_P(SplitAtEveryByte, SameFrame)
{
    bool h265 = GetParam();
    std::vector<AccessUnit> aus = clip(h265 ? "ch0_main.h265" : "ch0_main.h264", h265, 3);
    const AccessUnit &au = aus[1];
    const Nal &slice = au.nals.back();
    int hl = h265 ? 2 : 1;
    for (int k = 1; k < static_cast<int>(slice.data.size()) - hl; ++k) {
        Packetiser p(h265, Pack::Single, RtpOptions{96, 1, 60000}, 100);
        // The key frame goes first, so the session has parameter sets when the split picture
        // arrives.
        p.add(aus[0], 90000, 0);
        for (size_t i = 0; i + 1 < au.nals.size(); ++i)
            p.addPayload(au.nals[i].data, false, 93600, 1);
        p.addFragmented(slice, 93600, 1, k, true);
        // A new session for each k keeps one split from influencing the next.
        Receiver r(h265);
        r.feed(p.packets);
        std::vector<const Frame *> frames = video_frames(r.log);
        ASSERT_EQ(frames.size(), 2u) << k;
        ASSERT_TRUE(payload_of(*frames[1]) == au.annexB()) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SplitAtEveryByte, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "H265" : "H264");
                         });

// Pxh variant: each frame ends in a trailer with its number and its key frame's.
Bytes pxh_frame(const AccessUnit &au, uint32_t no, uint32_t key)
{
    // The trailer follows the stream bytes directly, in the struct's own memory layout. A key
    // frame is one whose own number equals its key frame's number.
    Bytes b = au.annexB();
    PxhTrailer t{PXH_TRAILER_MAGIC, 0, no, key};
    const uint8_t *tp = reinterpret_cast<const uint8_t *>(&t);
    b.insert(b.end(), tp, tp + sizeof t);
    return b;
}

void add_pxh(Packetiser &p, const Bytes &frame, uint32_t ts, int index, bool fragmented)
{
    // Only the first start code is cut off. The units behind it keep theirs and travel with the
    // trailer as if the entire frame were one NAL unit.
    Nal n{Bytes(frame.begin() + 4, frame.end())};
    if (fragmented)
        p.addFragmented(n, ts, index, 0, true);
    else
        p.addPayload(n.data, true, ts, index);
}

// numbers lists the frames as sent, delivered the frame numbers that must come out, in order.
struct PxhCase
{
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> numbers; // frame, key frame
    bool fragmented;
    std::vector<uint32_t> delivered;
};

class Pxh : public testing::TestWithParam<PxhCase>
{
};

// Sends pictures with chosen numbers in their trailers and checks which are let through, that
// frame_no is the trailer's number, and that the trailer is cut from the payload.
TEST_P(Pxh, DeliversNumberedGroups)
{
    const PxhCase &c = GetParam();
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false);
    Packetiser p(false, Pack::Single, RtpOptions{96, 1, 1000}, 10);
    std::vector<Bytes> sent;
    for (size_t i = 0; i < c.numbers.size(); ++i) {
        // Frame numbers equal to the key frame number carry the clip's key frames.
        const AccessUnit &au = c.numbers[i].first == c.numbers[i].second ? aus[25] : aus[26 + i];
        // Stored without the trailer, because that is the form in which the frame must be
        // delivered.
        sent.push_back(au.annexB());
        add_pxh(p, pxh_frame(au, c.numbers[i].first, c.numbers[i].second),
                90000 + 3600 * static_cast<uint32_t>(i), static_cast<int>(i), c.fragmented);
    }
    Receiver r(false);
    r.s.SetPxhMode(true);
    r.feed(p.packets);
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), c.delivered.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const kuvo_frame_hdr *h = hdr_of(*frames[i]);
        EXPECT_EQ(h->frame_no, c.delivered[i]);
        size_t src = 0;
        // Finds the sent frame by its number. The search has no bound, so each number in delivered
        // must also occur in numbers.
        while (c.numbers[src].first != c.delivered[i])
            ++src;
        bool key = c.numbers[src].first == c.numbers[src].second;
        EXPECT_EQ(h->frame_type, key ? 1u : 9u);
        EXPECT_TRUE(payload_of(*frames[i]) == sent[src]);
        EXPECT_EQ(h->width, 640);
    }
}

// In the skip case 3 is missing, so 4 and 5 are dropped until key frame 6 starts a new group. In
// the wrong group case 11 names key frame 9 while 10 is current; it is dropped, and 12, which now
// follows a gap, does not come out either.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pxh,
    testing::Values(PxhCase{"GroupSingle", {{1, 1}, {2, 1}, {3, 1}}, false, {1, 2, 3}},
                    PxhCase{"GroupFragmented", {{1, 1}, {2, 1}, {3, 1}}, true, {1, 2, 3}},
                    PxhCase{"SkipDropsUntilKey",
                            {{1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 6}, {7, 6}},
                            true,
                            {1, 2, 6, 7}},
                    PxhCase{"WrongGroupDropped", {{10, 10}, {11, 9}, {12, 10}}, false, {10}}),
    [](const testing::TestParamInfo<PxhCase> &i) { return std::string(i.param.name); });

// A fragmented first frame without a trailer shows that the stream is ordinary. That frame is
// lost, the mode goes off, and all later access units must pass, hence the offset of one in the
// comparison.
TEST(PxhOff, FirstFragmentedFrameWithoutTrailerSwitchesToOrdinary)
{
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false, 30);
    Packetiser p(false, Pack::Single, RtpOptions{96, 1, 1000}, 10);
    Bytes first = aus[0].annexB();
    add_pxh(p, first, 90000, 0, true);
    for (size_t i = 1; i < aus.size(); ++i)
        p.add(aus[i], 90000 + 3600 * static_cast<uint32_t>(i), static_cast<int>(i));
    Receiver r(false);
    r.s.SetPxhMode(true);
    r.feed(p.packets);
    EXPECT_FALSE(r.s.PxhMode());
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), aus.size() - 1);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(payload_of(*frames[i]) == aus[i + 1].annexB()) << i;
}

// Five bytes are fewer than the two 32-bit numbers in the trailer alone need, so looking for a
// trailer at the end would reach in front of the frame's start.
TEST(PxhShort, FrameShorterThanItsTrailerIsRefused)
{
    Packetiser p(false, Pack::Single, RtpOptions{96, 1, 1000}, 10);
    p.addPayload({0x09, 0xf0, 1, 2, 3}, true, 90000, 0);
    Receiver r(false);
    r.s.SetPxhMode(true);
    r.feed(p.packets);
    EXPECT_TRUE(video_frames(r.log).empty());
}

// Malformed payloads ask for a reset and are never read past their end; the
// next frame comes out whole.
struct BadCase
{
    const char *name;
    bool h265;
    Bytes payload;
};

class Malformed : public testing::TestWithParam<BadCase>
{
};

// Puts one bad packet between two good pictures. DealRecvPacket must return -1 for it, and 1 for
// the packet that completes the picture behind it.
TEST_P(Malformed, IsRefusedAndTheNextFramePasses)
{
    const BadCase &c = GetParam();
    std::vector<AccessUnit> aus = clip(c.h265 ? "ch0_main.h265" : "ch0_main.h264", c.h265, 3);
    Packetiser p(c.h265, Pack::Single, RtpOptions{96, 1, 1200}, 500);
    p.add(aus[0], 90000, 0);
    p.addPayload(c.payload, true, 93600, 1);
    p.add(aus[1], 97200, 2);
    Receiver r(c.h265);
    std::vector<int> results;
    for (const RtpPacket &pk : p.packets)
        results.push_back(r.s.DealRecvPacket(pk.data.data(), static_cast<int>(pk.data.size())));
    EXPECT_EQ(results.back(), 1);
    // The bad packet was added under access unit number 1, so its index is found however many
    // packets the first picture took.
    size_t bad = 0;
    while (p.packets[bad].au != 1)
        ++bad;
    EXPECT_EQ(results[bad], -1);
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(payload_of(*frames[1]) == aus[1].annexB());
}

// Each row breaks off at a different point: a fragment without its FU header, a unit size of 0, a
// size of 9 or 40 with two bytes left, or one byte where a two-byte size or an H.265 header is
// due.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Malformed,
    testing::Values(BadCase{"FuAOfOneByte", false, {0x7c}},
                    BadCase{"StapASizeZero", false, {0x78, 0, 0, 0x09, 0xf0}},
                    BadCase{"StapASizeBeyondPacket", false, {0x78, 0, 9, 0x09, 0xf0}},
                    BadCase{"StapASizeFieldCut", false, {0x78, 0, 2, 0x09, 0xf0, 0}},
                    BadCase{"H265FuOfTwoBytes", true, {0x62, 0x01}},
                    BadCase{"H265HeaderCut", true, {0x26}},
                    BadCase{"H265ApSizeZero", true, {0x60, 0x01, 0, 0}},
                    BadCase{"H265ApSizeBeyondPacket", true, {0x60, 0x01, 0, 40, 0x46, 0x01}}),
    [](const testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

// Other clock rates: the 90 kHz timestamp and the time are computed in 64 bits.
TEST(ClockRate, TimestampRescaledWithoutOverflow)
{
    std::vector<AccessUnit> aus = clip("ch0_main.h264", false, 1);
    Receiver r(false);
    r.s.SetClockRate(45000);
    Packetiser p(false, Pack::Single, RtpOptions{96, 1, 1200}, 9);
    p.add(aus[0], 0xF0000001u, 0);
    r.feed(p.packets);
    std::vector<const Frame *> frames = video_frames(r.log);
    ASSERT_EQ(frames.size(), 1u);
    const kuvo_frame_hdr *h = hdr_of(*frames[0]);
    // Doubling from 45 to 90 kHz gives 0x1E0000002, which the 32-bit field keeps as 0xE0000002.
    EXPECT_EQ(h->timestamp, static_cast<uint32_t>(0xF0000001ull * 2));
    // The time comes from the original ticks, not the wrapped timestamp: 4026531841 / 45000 is
    // 89478 seconds, remainder 21841, and 21841 * 1000000 / 45000 is 485355 microseconds. That
    // product needs 64 bits.
    EXPECT_EQ(h->time_sec, 0xF0000001u / 45000);
    EXPECT_EQ(h->time_usec, static_cast<uint32_t>((0xF0000001ull % 45000) * 1000000 / 45000));
}

} // namespace

namespace {

// Pictures of several slices: once two slices of one picture are seen the
// session delivers whole pictures, each with the units in front of it, the
// first picture included.
std::vector<AccessUnit> sliced_clip(int slices, int bframes = 0)
{
    // mkdtemp writes the generated name into this array, so it cannot be a constant. The unique
    // directory keeps test processes running side by side apart.
    char dir[] = "/tmp/rtp_multislice_XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::string out = std::string(dir) + "/slices.h264";
    // One second at 25 pictures a second gives 25 pictures. A group length of 10 with scene cuts
    // off puts the key frames at 0, 10 and 20, which the loss cases rely on; the bitstream filter
    // gives each picture a delimiter.
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                      "testsrc2=size=320x240:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                      "-slices " +
                      std::to_string(slices) + " -bf " + std::to_string(bframes) +
                      " -g 10 -keyint_min 10 -sc_threshold 0 -pix_fmt yuv420p "
                      "-bsf:v h264_metadata=aud=insert -f h264 " +
                      out;
    // Stays empty if ffmpeg is absent or fails, so the callers' size check reports it.
    std::vector<AccessUnit> aus;
    if (system(cmd.c_str()) == 0)
        aus = split_access_units(read_file(out), false);
    // The file has to go first, as rmdir removes only an empty directory.
    unlink(out.c_str());
    rmdir(dir);
    return aus;
}

class MultiSlice : public testing::TestWithParam<Pack>
{
};

// Checks that four slices are joined into one frame in each packing. Counting per access unit
// exposes a picture delivered slice by slice, which would show up several times under one
// timestamp.
TEST_P(MultiSlice, PicturesComeOutWhole)
{
    std::vector<AccessUnit> aus = sliced_clip(4);
    ASSERT_GE(aus.size(), 20u);
    Receiver r(false);
    r.feed(packetise(aus, false, GetParam(), RtpOptions{96, 1, 500}));
    EXPECT_TRUE(r.s.MultiSliceMode());
    std::vector<int> count(aus.size(), 0);
    uint32_t frameNo = 0;
    for (const Frame *f : video_frames(r.log)) {
        const kuvo_frame_hdr *h = hdr_of(*f);
        size_t index = (h->timestamp - 90000) / 3600;
        ASSERT_LT(index, aus.size());
        ++count[index];
        EXPECT_TRUE(payload_of(*f) == aus[index].annexB()) << index;
        EXPECT_EQ(h->frame_type, is_key(aus[index], false) ? 1u : 9u) << index;
        // Frame numbers count delivered pictures, not slices: they must run 1, 2, 3 without a gap.
        EXPECT_EQ(h->frame_no, ++frameNo) << index;
        EXPECT_EQ(h->width, 320);
    }
    // The last picture waits for the next one.
    for (size_t i = 0; i + 1 < aus.size(); ++i)
        EXPECT_EQ(count[i], 1) << i;
    EXPECT_EQ(count.back(), 0);
}

// Two B pictures in a row that are not references share frame_num and NAL
// type: their timestamps, and the first slice at macroblock 0, part them.
TEST(MultiSliceBFrames, PicturesThatShareTheirFrameNumComeOutApart)
{
    std::vector<AccessUnit> aus = sliced_clip(4, 3);
    ASSERT_GE(aus.size(), 20u);
    Receiver r(false);
    r.feed(packetise(aus, false, Pack::FuA, RtpOptions{96, 1, 500}));
    EXPECT_TRUE(r.s.MultiSliceMode());
    std::vector<int> count(aus.size(), 0);
    for (const Frame *f : video_frames(r.log)) {
        // Timestamps are given in sending order, which with B pictures is not display order; the
        // index is therefore the position in the stream.
        size_t index = (hdr_of(*f)->timestamp - 90000) / 3600;
        ASSERT_LT(index, aus.size());
        ++count[index];
        EXPECT_TRUE(payload_of(*f) == aus[index].annexB()) << index;
    }
    for (size_t i = 0; i + 1 < aus.size(); ++i)
        EXPECT_EQ(count[i], 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Packing, MultiSlice, testing::Values(Pack::Single, Pack::FuA, Pack::StapA),
                         [](const testing::TestParamInfo<Pack> &i) {
                             return std::string(i.param == Pack::Single ? "Single"
                                                : i.param == Pack::FuA  ? "FuA"
                                                                        : "StapA");
                         });

// A packet of a picture of several slices is lost: that picture is dropped
// whole, every other one comes out whole.
enum class SliceDrop { SecondSlice, EndFragmentOfSecondSlice, LastSlice, FirstSlice };

// With a group length of 10, picture 10 is a key picture, 5 a P picture and 0 the first of the
// stream.
struct SliceLossCase
{
    const char *name;
    int picture; // access unit that loses a packet
    SliceDrop drop;
};

class MultiSliceLoss : public testing::TestWithParam<SliceLossCase>
{
};

// Finds the packets of each slice of the chosen picture, removes one, and requires that no part of
// that picture is delivered.
TEST_P(MultiSliceLoss, OnlyWholePicturesComeOut)
{
    const SliceLossCase &c = GetParam();
    std::vector<AccessUnit> aus = sliced_clip(5);
    ASSERT_GE(aus.size(), 20u);
    bool fragmented = c.drop == SliceDrop::EndFragmentOfSecondSlice;
    // At 60000 each slice is one packet, so removing it loses the slice entirely. At 300 a slice
    // is spread over fragments, and its end alone can be lost.
    std::vector<RtpPacket> packets = packetise(aus, false, fragmented ? Pack::FuA : Pack::Single,
                                               RtpOptions{96, 1, fragmented ? 300 : 60000});
    // The packets of the victim's slices, in order.
    std::vector<std::vector<size_t>> slicePackets;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].au != c.picture)
            continue;
        const Bytes &d = packets[i].data;
        int t = d[12] & 0x1f;
        // A packet opens a slice if it is not a fragment, or if it is a fragment with the start
        // bit 0x80 set. For a fragment the real unit type is in the low five bits of the FU
        // header, not in the first payload byte.
        bool start = t != 28 || (d[13] & 0x80);
        int nal = t == 28 ? d[13] & 0x1f : t;
        if (nal != 1 && nal != 5)
            continue;
        // Each opening packet begins a new group and later fragments join the latest one, so
        // slicePackets[1] holds exactly the second slice's packets.
        if (start)
            slicePackets.emplace_back();
        slicePackets.back().push_back(i);
    }
    ASSERT_EQ(slicePackets.size(), 5u);
    size_t victim = 0;
    switch (c.drop) {
    case SliceDrop::SecondSlice:
        victim = slicePackets[1][0];
        break;
    case SliceDrop::EndFragmentOfSecondSlice:
        // With a single packet the back would be the whole slice and the case would repeat
        // SecondSlice.
        ASSERT_GE(slicePackets[1].size(), 2u);
        victim = slicePackets[1].back();
        break;
    case SliceDrop::LastSlice:
        victim = slicePackets[4][0];
        break;
    case SliceDrop::FirstSlice:
        victim = slicePackets[0][0];
        break;
    }
    packets.erase(packets.begin() + static_cast<long>(victim));
    Receiver r(false);
    r.feed(packets);
    std::vector<int> count(aus.size(), 0);
    for (const Frame *f : video_frames(r.log)) {
        const kuvo_frame_hdr *h = hdr_of(*f);
        size_t index = (h->timestamp - 90000) / 3600;
        ASSERT_LT(index, aus.size());
        ++count[index];
        EXPECT_TRUE(payload_of(*f) == aus[index].annexB()) << "frame of access unit " << index;
        EXPECT_EQ(h->frame_type, is_key(aus[index], false) ? 1u : 9u) << index;
    }
    EXPECT_EQ(count[static_cast<size_t>(c.picture)], 0);
    // Pictures before the loss all come out; after it, the next key frame
    // and every picture after that.
    size_t nextKey = static_cast<size_t>(c.picture) + 1;
    // Picture 5 leads to key picture 10, and picture 10 leads to 20. If there were no further key
    // picture, nextKey would end at the size and only the pictures before the loss would be
    // checked.
    while (nextKey < aus.size() && !is_key(aus[nextKey], false))
        ++nextKey;
    for (size_t i = 0; i + 1 < aus.size(); ++i) {
        // Pictures between the loss and the next key frame may come out or not; if they do, the
        // loop above has already checked that they are whole.
        if (static_cast<int>(i) < c.picture || i >= nextKey) {
            EXPECT_EQ(count[i], 1) << i;
        }
    }
}

// The loss in picture 0 is the hardest case, since the session has not yet seen two slices of one
// picture and must still not deliver the first slice on its own.
INSTANTIATE_TEST_SUITE_P(
    Drops, MultiSliceLoss,
    testing::Values(SliceLossCase{"SecondSliceOfAKeyPicture", 10, SliceDrop::SecondSlice},
                    SliceLossCase{"SecondSliceOfAPPicture", 5, SliceDrop::SecondSlice},
                    SliceLossCase{"EndFragmentOfASecondSlice", 10,
                                  SliceDrop::EndFragmentOfSecondSlice},
                    SliceLossCase{"LastSliceOfAKeyPicture", 10, SliceDrop::LastSlice},
                    SliceLossCase{"FirstSliceOfAKeyPicture", 10, SliceDrop::FirstSlice},
                    SliceLossCase{"SecondSliceOfTheFirstPicture", 0, SliceDrop::SecondSlice}),
    [](const testing::TestParamInfo<SliceLossCase> &i) { return std::string(i.param.name); });

} // namespace
