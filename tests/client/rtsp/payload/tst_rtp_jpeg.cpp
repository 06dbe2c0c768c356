// JPEG over RTP: the headers rebuilt in front of the scan data (type,
// quantization tables, restart interval, size), and fragments that do not
// belong to the frame.
#include "payload_fixture.h"

#include "client/rtsp/CH264RtpSession.h"

#include <gtest/gtest.h>

namespace {

// Inputs for one frame as it travels: w8 and h8 count blocks of 8 pixels, so 80 by 45 is 640 by
// 360. fragment caps the scan bytes in one payload, not the payload size with its headers.
struct JpegSpec
{
    int type = 1, q = 50, w8 = 80, h8 = 45, dri = 0;
    Bytes qtHeader; // MBZ, precision, length, tables (Q >= 128)
    Bytes scan;
    int fragment = 1000;
};

// RFC 2435 payloads of one frame.
std::vector<Bytes> jpeg_payloads(const JpegSpec &j)
{
    std::vector<Bytes> out;
    size_t off = 0;
    // The body runs once even for an empty scan; qt_header_cut relies on this to get a payload
    // made of headers alone.
    do {
        // Main header of 8 bytes: a zero type-specific byte, the 24-bit offset of this fragment
        // within the scan, then type, Q and size. Offset 1000 goes out as 00 03 E8.
        Bytes p = {0,
                   uint8_t(off >> 16),
                   uint8_t(off >> 8),
                   uint8_t(off),
                   uint8_t(j.type),
                   uint8_t(j.q),
                   uint8_t(j.w8),
                   uint8_t(j.h8)};
        // Types 64 to 127 carry a restart header in each fragment; FF FF sets the first and last
        // bits and a count of 0x3FFF.
        if (j.type >= 64 && j.type <= 127) {
            Bytes r = {uint8_t(j.dri >> 8), uint8_t(j.dri), 0xFF, 0xFF};
            append(p, r);
        }
        // The tables travel with offset 0 alone and do not move the offset, which counts scan
        // bytes.
        if (off == 0 && j.q >= 128)
            append(p, j.qtHeader);
        size_t n = std::min(j.scan.size() - off, static_cast<size_t>(j.fragment));
        p.insert(p.end(), j.scan.begin() + static_cast<long>(off),
                 j.scan.begin() + static_cast<long>(off + n));
        out.push_back(p);
        off += n;
    } while (off < j.scan.size());
    return out;
}

// Asking for an EOI overwrites the last two bytes, so n stays the total size and must then be at
// least 2.
Bytes scan_bytes(size_t n, bool endsWithEoi)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i % 251); // no 0xFF
    if (endsWithEoi) {
        b[n - 2] = 0xFF;
        b[n - 1] = 0xD9;
    }
    return b;
}

// A value of -1 means the segment was not met, which keeps an absent DRI distinct from a DRI with
// interval 0.
struct Segments
{
    int sampling = -1, width = -1, height = -1, dqt = 0, dri = -1;
    std::vector<Bytes> tables; // DQT bodies
    Bytes afterSos;
};

// Walks the marker segments from behind the two SOI bytes up to SOS. A segment's length counts its
// own two bytes, so the body has len - 2 bytes and the next marker sits at pos + 2 + len.
Segments read_segments(const Bytes &jpeg)
{
    Segments s;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        int marker = jpeg[pos + 1];
        size_t len = static_cast<size_t>(jpeg[pos + 2] << 8 | jpeg[pos + 3]);
        const uint8_t *b = jpeg.data() + pos + 4;
        if (marker == 0xC0) {
            // A SOF0 body holds precision, height, width and component count, then id and sampling
            // of the first component, so b[7] is the luma sampling.
            s.height = b[1] << 8 | b[2];
            s.width = b[3] << 8 | b[4];
            s.sampling = b[7];
        } else if (marker == 0xDB) {
            ++s.dqt;
            s.tables.emplace_back(b, b + len - 2);
        } else if (marker == 0xDD) {
            s.dri = b[0] << 8 | b[1];
        } else if (marker == 0xDA) {
            // Entropy-coded data has no length field, so everything behind the SOS header is
            // taken, a closing EOI included, and the walk ends.
            s.afterSos.assign(jpeg.begin() + static_cast<long>(pos + 2 + len), jpeg.end());
            break;
        }
        pos += 2 + len;
    }
    return s;
}

// log is declared ahead of the session and so destroyed after it, which keeps the context pointer
// given to SetSink valid for the session's whole life.
struct Received
{
    SinkLog log;
    CH264RtpSession s;
    Received()
    {
        s.SetStreamType(2);
        s.SetPayloadType(26);
        s.SetSink(nullptr, SinkLog::sink, &log);
    }
    uint16_t seq = 100;
    // seq runs on across calls, so a second feed continues the same packet stream. A skipped
    // packet still uses up its number, which is what makes the loss visible as a gap.
    void feed(const std::vector<Bytes> &payloads, uint32_t ts = 90000, int skip = -1)
    {
        for (size_t i = 0; i < payloads.size(); ++i) {
            RtpBuild b;
            b.pt = 26;
            b.seq = seq++;
            b.ts = ts;
            b.marker = i + 1 == payloads.size();
            if (static_cast<int>(i) == skip)
                continue;
            Bytes p = rtp_packet(b, payloads[i]);
            s.DealRecvPacket(p.data(), static_cast<int>(p.size()));
        }
    }
};

// What a spec must turn into. dri is -1 where no DRI segment may appear, and byte29 is compared
// with logo_mark[0], which the cases expect to be 1 for sampling 0x21 and 0 for 0x22.
struct JpegCase
{
    const char *name;
    JpegSpec spec;
    int width, height, sampling, dqt, dri, byte29;
    bool scanEndsWithEoi;
};

class JpegTable : public ::testing::TestWithParam<JpegCase>
{
};

TEST_P(JpegTable, HeadersAreRebuilt)
{
    const JpegCase &c = GetParam();
    Received r;
    r.feed(jpeg_payloads(c.spec));
    ASSERT_EQ(r.log.frames.size(), 1u);
    const Frame &f = r.log.frames[0];
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.frameType, 1);
    kuvo_frame_hdr h = header_of(f.data);
    EXPECT_EQ(h.frame_type, 1u);
    EXPECT_EQ(h.codec_id, 2);
    EXPECT_EQ(h.frame_no, 1u);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.logo_mark[0], c.byte29);
    EXPECT_EQ(h.timestamp, 90000u);
    EXPECT_EQ(h.time_sec, 1u);
    // The image starts behind the 36-byte frame header.
    Bytes jpeg(f.data.begin() + 36, f.data.end());
    ASSERT_EQ(h.frame_len, jpeg.size());
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Segments s = read_segments(jpeg);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.sampling, c.sampling);
    EXPECT_EQ(s.dqt, c.dqt);
    EXPECT_EQ(s.dri, c.dri);
    // The scan data follows SOS unchanged and the image ends in one EOI.
    Bytes expectScan = c.spec.scan;
    if (!c.scanEndsWithEoi) {
        expectScan.push_back(0xFF);
        expectScan.push_back(0xD9);
    }
    EXPECT_EQ(s.afterSos, expectScan);
    if (c.spec.q >= 128) {
        // Skips MBZ, precision and length. Each DQT body opens with its precision and id byte, so
        // it holds t.size() - 1 table bytes; for a 16-bit table followed by an 8-bit one the
        // slices start at 4 and 132.
        size_t at = 4;
        for (const Bytes &t : s.tables) {
            Bytes given(c.spec.qtHeader.begin() + static_cast<long>(at),
                        c.spec.qtHeader.begin() + static_cast<long>(at + t.size() - 1));
            EXPECT_EQ(Bytes(t.begin() + 1, t.end()), given);
            at += t.size() - 1;
        }
    }
}

// 3000 scan bytes at the default fragment of 1000 make three payloads with offsets 0, 1000 and
// 2000. The cases that edit p[1] or p[2], or lose fragment 1, depend on that split.
JpegSpec spec(int type, int q, int w8, int h8, int dri = 0, Bytes qt = {}, bool eoi = false)
{
    JpegSpec j;
    j.type = type;
    j.q = q;
    j.w8 = w8;
    j.h8 = h8;
    j.dri = dri;
    j.qtHeader = qt;
    j.scan = scan_bytes(3000, eoi);
    return j;
}

// Bit t of precision makes table t 16-bit, 128 bytes instead of 64, so qt_header(1, 2) announces
// 128 + 64 = 192 bytes. The entries count upwards, so swapped tables would not compare equal.
Bytes qt_header(int precision, int tables)
{
    int len = 0;
    for (int t = 0; t < tables; ++t)
        len += (precision >> t) & 1 ? 128 : 64;
    Bytes b = {0, uint8_t(precision), uint8_t(len >> 8), uint8_t(len)};
    for (int i = 0; i < len; ++i)
        b.push_back(static_cast<uint8_t>(1 + i % 200));
    return b;
}

// Types 64 and 65 expect the sampling of 0 and 1, and a restart interval of 0 yields no DRI. Q 110
// lies above the computed range yet below 128, where tables are sent, so no DQT is expected.
INSTANTIATE_TEST_SUITE_P(
    Headers, JpegTable,
    ::testing::Values(
        JpegCase{"type1_q50_640x360", spec(1, 50, 80, 45), 640, 360, 0x22, 2, -1, 0, false},
        JpegCase{"type0_q50_422", spec(0, 50, 80, 45), 640, 360, 0x21, 2, -1, 1, false},
        JpegCase{"width_0_is_2048", spec(1, 75, 0, 45), 2048, 360, 0x22, 2, -1, 0, false},
        JpegCase{"type65_restart_1", spec(65, 50, 40, 30, 1), 320, 240, 0x22, 2, 1, 0, false},
        JpegCase{"type64_restart_0_no_dri", spec(64, 50, 40, 30, 0), 320, 240, 0x21, 2, -1, 1,
                 false},
        JpegCase{"scan_ending_in_eoi", spec(1, 50, 40, 30, 0, {}, true), 320, 240, 0x22, 2, -1, 0,
                 true},
        JpegCase{"q255_two_8bit_tables", spec(1, 255, 40, 30, 0, qt_header(0, 2)), 320, 240, 0x22,
                 2, -1, 0, false},
        JpegCase{"q255_16bit_table", spec(1, 255, 40, 30, 0, qt_header(1, 2)), 320, 240, 0x22, 2,
                 -1, 0, false},
        JpegCase{"q255_one_table", spec(0, 255, 40, 30, 0, qt_header(0, 1)), 320, 240, 0x21, 1, -1,
                 1, false},
        JpegCase{"q110_no_tables", spec(1, 110, 40, 30), 320, 240, 0x22, 0, -1, 0, false}),
    [](const ::testing::TestParamInfo<JpegCase> &i) { return std::string(i.param.name); });

TEST(JpegDqt, Q50IsTheStandardTable)
{
    Received r;
    r.feed(jpeg_payloads(spec(1, 50, 10, 10)));
    ASSERT_EQ(r.log.frames.size(), 1u);
    Segments s =
        read_segments(Bytes(r.log.frames[0].data.begin() + 36, r.log.frames[0].data.end()));
    ASSERT_EQ(s.tables.size(), 2u);
    // Q 50 leaves ITU T.81 K.1 and K.2 as they are (zigzag order).
    EXPECT_EQ(s.tables[0][0], 0x00);
    EXPECT_EQ(Bytes(s.tables[0].begin() + 1, s.tables[0].begin() + 9),
              (Bytes{16, 11, 12, 14, 12, 10, 16, 14}));
    // The low half of this byte is the table id, the high half the precision: table 1 with 8-bit
    // entries.
    EXPECT_EQ(s.tables[1][0], 0x01);
    EXPECT_EQ(Bytes(s.tables[1].begin() + 1, s.tables[1].begin() + 7),
              (Bytes{17, 18, 18, 24, 21, 24}));
}

// Packets whose headers or tables do not lie inside them, or fragments that
// do not continue the frame, give no frame; the next good frame still does.
struct BadCase
{
    const char *name;
    std::vector<Bytes> (*make)();
};

std::vector<Bytes> qt_length_past_packet()
{
    JpegSpec j = spec(1, 255, 40, 30, 0, qt_header(0, 2));
    // The low length byte stays 0x80, so the field reads 0x1080, or 4224, while the first payload
    // is 8 + 4 + 128 + 200 = 340 bytes long.
    j.qtHeader[2] = 0x10; // 4096 bytes of tables claimed
    j.fragment = 200;
    return jpeg_payloads(j);
}

std::vector<Bytes> qt_header_cut()
{
    JpegSpec j = spec(1, 255, 40, 30);
    j.scan.clear();
    std::vector<Bytes> p = jpeg_payloads(j);
    p[0].push_back(0); // 9 bytes: the quantization header needs 4
    return p;
}

std::vector<Bytes> short_header()
{
    return {Bytes{0, 0, 0, 0, 1, 50}};
}

std::vector<Bytes> restart_header_cut()
{
    // Type 65 calls for 4 restart bytes behind the main header, but two are present.
    return {Bytes{0, 0, 0, 0, 65, 50, 10, 10, 0, 1}};
}

std::vector<Bytes> offset_gap()
{
    std::vector<Bytes> p = jpeg_payloads(spec(1, 50, 40, 30));
    // Offset 1000 ends in 0xE8, so adding one gives 1001 without a carry into the next byte.
    p[1][3] = static_cast<uint8_t>(p[1][3] + 1); // one byte beyond the bytes gathered
    return p;
}

std::vector<Bytes> offset_back()
{
    std::vector<Bytes> p = jpeg_payloads(spec(1, 50, 40, 30));
    p[2][1] = 0;
    p[2][2] = 0;
    p[2][3] = 10; // rewrites bytes already gathered
    return p;
}

std::vector<Bytes> no_start()
{
    std::vector<Bytes> p = jpeg_payloads(spec(1, 50, 40, 30));
    p.erase(p.begin());
    return p;
}

class JpegBad : public ::testing::TestWithParam<BadCase>
{
};

// Both feeds use timestamp 90000 and consecutive sequence numbers, so the good frame must be
// accepted on its offset 0 alone, with nothing left over from the refused one.
TEST_P(JpegBad, GivesNoFrame)
{
    Received r;
    r.feed(GetParam().make());
    EXPECT_TRUE(r.log.frames.empty());
    r.feed(jpeg_payloads(spec(1, 50, 40, 30)));
    ASSERT_EQ(r.log.frames.size(), 1u);
    EXPECT_EQ(header_of(r.log.frames[0].data).width, 320);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, JpegBad,
    ::testing::Values(BadCase{"quant_table_length_past_packet", qt_length_past_packet},
                      BadCase{"quant_header_cut", qt_header_cut},
                      BadCase{"header_shorter_than_8", short_header},
                      BadCase{"restart_header_cut", restart_header_cut},
                      BadCase{"offset_beyond_bytes_gathered", offset_gap},
                      BadCase{"offset_before_bytes_gathered", offset_back},
                      BadCase{"fragment_without_start", no_start}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

TEST(JpegLoss, ALostFragmentDropsTheFrame)
{
    Received r;
    // Drops the middle one of three fragments; the first and the marked last one still arrive.
    r.feed(jpeg_payloads(spec(1, 50, 40, 30)), 90000, 1);
    EXPECT_TRUE(r.log.frames.empty());
    r.feed(jpeg_payloads(spec(1, 50, 40, 30)), 93600);
    ASSERT_EQ(r.log.frames.size(), 1u);
    EXPECT_EQ(header_of(r.log.frames[0].data).timestamp, 93600u);
}

} // namespace
