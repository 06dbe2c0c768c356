// A key picture of five slices as GStreamer's RTSP server sends it when its
// payloader repeats the parameter sets (x264enc slices=5, rtph264pay
// config-interval=-1): SPS and PPS in front of every slice, the first slice
// with x264's SEI. The stream's first picture comes out whole.
#include "rtp_fixture.h"

#include "client/rtsp/CH264RtpSession.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kNalStapA = 24;
constexpr int kNalFuA = 28;

// The fixture: each packet behind its 2-byte big-endian length.
std::vector<Bytes> captured_packets()
{
    const Bytes file = read_file(LUMI_RTP_FIXTURES "/x264_5_slices_repeated_sets.rtp");
    std::vector<Bytes> out;
    for (size_t at = 0; at + 2 <= file.size();) {
        const size_t n = size_t(file[at]) << 8 | file[at + 1];
        if (at + 2 + n > file.size())
            return {};
        out.emplace_back(file.begin() + long(at) + 2, file.begin() + long(at + 2 + n));
        at += 2 + n;
    }
    return out;
}

uint32_t timestamp_of(const Bytes &p)
{
    return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
}

int nal_type(const Bytes &p)
{
    return p.size() > 12 ? p[12] & 0x1f : -1;
}

// The packets numbered again from the first one's sequence number.
void renumber(std::vector<Bytes> *packets)
{
    if (packets->empty())
        return;
    uint16_t seq = uint16_t((*packets)[0][2] << 8 | (*packets)[0][3]);
    for (Bytes &p : *packets) {
        p[2] = uint8_t(seq >> 8);
        p[3] = uint8_t(seq);
        ++seq;
    }
}

// Each SPS packet and the PPS packet behind it, after the first slice, as
// one STAP-A.
std::vector<Bytes> sets_aggregated(const std::vector<Bytes> &in)
{
    std::vector<Bytes> out;
    bool sliceSeen = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const int t = nal_type(in[i]);
        sliceSeen = sliceSeen || t == 5 || t == kNalFuA;
        if (sliceSeen && t == kNalSps && i + 1 < in.size() && nal_type(in[i + 1]) == kNalPps) {
            Bytes p(in[i].begin(), in[i].begin() + 12);
            p.push_back(uint8_t((in[i][12] & 0x60) | kNalStapA));
            for (const Bytes *unit : {&in[i], &in[i + 1]}) {
                const size_t n = unit->size() - 12;
                p.push_back(uint8_t(n >> 8));
                p.push_back(uint8_t(n));
                p.insert(p.end(), unit->begin() + 12, unit->end());
            }
            out.push_back(p);
            ++i;
            continue;
        }
        out.push_back(in[i]);
    }
    renumber(&out);
    return out;
}

// Only the parameter sets in front of the first slice.
std::vector<Bytes> repeats_dropped(const std::vector<Bytes> &in)
{
    std::vector<Bytes> out;
    bool sliceSeen = false;
    for (const Bytes &p : in) {
        const int t = nal_type(p);
        sliceSeen = sliceSeen || t == 5 || t == kNalFuA;
        if (sliceSeen && (t == kNalSps || t == kNalPps))
            continue;
        out.push_back(p);
    }
    renumber(&out);
    return out;
}

// The test's own reading of the first picture: every unit of the packets
// with its timestamp, fragments joined, behind 00 00 00 01.
Bytes first_picture(const std::vector<Bytes> &packets, int *slices)
{
    Bytes out;
    *slices = 0;
    const uint32_t ts = timestamp_of(packets.front());
    auto unit = [&](const uint8_t *d, size_t n) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), d, d + n);
    };
    for (const Bytes &p : packets) {
        if (timestamp_of(p) != ts)
            break;
        const uint8_t *d = p.data() + 12;
        const size_t n = p.size() - 12;
        const int t = d[0] & 0x1f;
        if (t == kNalFuA) {
            if (d[1] & 0x80) {
                const uint8_t header = uint8_t((d[0] & 0xe0) | (d[1] & 0x1f));
                unit(&header, 1);
                ++*slices;
            }
            out.insert(out.end(), d + 2, d + n);
        } else if (t == kNalStapA) {
            for (size_t at = 1; at + 2 <= n;) {
                const size_t size = size_t(d[at]) << 8 | d[at + 1];
                unit(d + at + 2, size);
                at += 2 + size;
            }
        } else {
            unit(d, n);
            *slices += t == 5 ? 1 : 0;
        }
    }
    return out;
}

struct captured_row
{
    const char *name;
    std::vector<Bytes> (*transform)(const std::vector<Bytes> &);
};

void PrintTo(const captured_row &row, std::ostream *os)
{
    *os << row.name;
}

std::vector<Bytes> as_captured(const std::vector<Bytes> &in)
{
    return in;
}

class CapturedSlices : public testing::TestWithParam<captured_row>
{
};

TEST_P(CapturedSlices, FirstPictureComesOutWithAllItsSlices)
{
    const std::vector<Bytes> captured = captured_packets();
    ASSERT_EQ(captured.size(), 26u);
    const std::vector<Bytes> packets = GetParam().transform(captured);
    int slices = 0;
    const Bytes expected = first_picture(packets, &slices);
    ASSERT_EQ(slices, 5);

    SinkLog log;
    CH264RtpSession s;
    s.SetStreamType(0);
    s.SetPayloadType(96);
    s.SetSink(nullptr, SinkLog::sink, &log);
    for (const Bytes &p : packets)
        s.DealRecvPacket(p.data(), static_cast<int>(p.size()));

    std::vector<const Frame *> video;
    for (const Frame &f : log.frames)
        if (f.eventClass == 0 && f.frameType != 14)
            video.push_back(&f);
    // The second picture waits for the one after it.
    ASSERT_EQ(video.size(), 1u);
    const Bytes got(video[0]->data.begin() + 36, video[0]->data.end());
    EXPECT_EQ(video[0]->frameType, 1);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(s.MultiSliceMode());
}

INSTANTIATE_TEST_SUITE_P(Rows, CapturedSlices,
                         testing::Values(captured_row{"AsCaptured", &as_captured},
                                         captured_row{"SetsAggregated", &sets_aggregated},
                                         captured_row{"RepeatsDropped", &repeats_dropped}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
