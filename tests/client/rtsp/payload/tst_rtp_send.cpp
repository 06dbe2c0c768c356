// The send side: Annex B frames cut into single NAL unit and fragmentation
// packets, JPEG scan data behind RFC 2435 headers, G.711 and application
// pieces, their timestamps, and the walk over Control 30 input.
#include "payload_fixture.h"

#include "client/rtsp/CAudioRtpSession.h"
#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/kuvo_input_walk.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// payload is a separate copy of the bytes that h locates within packet, so it stays usable when a
// Sent is copied.
struct Sent
{
    RtpHeader h;
    Bytes payload;
    Bytes packet;
};

// A session sending to a loopback socket of the test.
template <class Session>
struct Sender
{
    UdpSocket out, in;
    Session s;
    explicit Sender(int streamType, int clock = 90000, uint8_t pt = 96)
    {
        s.AttachSockets(-1, out.fd, -1, false, false, nullptr, nullptr);
        s.SetStreamType(static_cast<uint8_t>(streamType));
        s.SetClockRate(clock);
        s.SetPayloadType(pt);
        // INADDR_LOOPBACK is a host-order constant, so the address is handed over in host byte
        // order; the second port is the one after in.port.
        s.AddDestination(INADDR_LOOPBACK, in.port, static_cast<uint16_t>(in.port + 1), false, 0,
                         nullptr);
    }
    std::vector<Sent> packets(int waitMs = 200)
    {
        std::vector<Sent> out;
        for (Bytes &b : in.drain(waitMs)) {
            Sent s;
            s.packet = b;
            // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used
            // in a function that returns one.
            EXPECT_TRUE(s.h.Parse(s.packet.data(), static_cast<int>(s.packet.size())));
            s.payload.assign(s.h.payload, s.h.payload + s.h.payload_len);
            out.push_back(std::move(s));
        }
        return out;
    }
};

// Bytes behind the header stay within 0x20 to 0xE7, so no start code can arise inside a unit by
// accident. n must be at least 1.
Bytes nal(int header, size_t n, int seed = 0)
{
    Bytes b(n);
    b[0] = static_cast<uint8_t>(header);
    for (size_t i = 1; i < n; ++i)
        b[i] = static_cast<uint8_t>(0x20 + (i * 5 + static_cast<size_t>(seed)) % 200);
    return b;
}

Bytes annex_b(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        Bytes sc = {0, 0, 0, 1};
        append(out, sc);
        append(out, u);
    }
    return out;
}

TEST(SendH264, SpsPpsAndALargeIdrGoAsSingleUnitsAndFuA)
{
    Sender<CH264RtpSession> t(0);
    // Three 4-byte start codes and the 26 bytes of SPS and PPS are taken off, so the IDR has 2962
    // bytes and the frame exactly 3000.
    Bytes sps = nal(0x67, 20), pps = nal(0x68, 6), idr = nal(0x65, 3000 - 12 - 26);
    Bytes frame = annex_b({sps, pps, idr});
    ASSERT_EQ(frame.size(), 3000u);
    ASSERT_EQ(t.s.SendFrame(1, frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].payload, sps);
    EXPECT_FALSE(p[0].h.marker);
    EXPECT_EQ(p[1].payload, pps);
    EXPECT_FALSE(p[1].h.marker);
    // FU-A drops the NAL header byte, so it is put together again from the NRI bits of the
    // indicator and the type in the FU header: 0x60 | 5 = 0x65.
    Bytes rebuilt = {static_cast<uint8_t>((p[2].payload[0] & 0xE0) | (p[2].payload[1] & 0x1f))};
    // A payload holds at most 1428 bytes, 2 of them FU bytes, which leaves 1426. The 2961 bytes
    // behind the NAL header split into 1426, 1426 and 109.
    const int sizes[3] = {1426, 1426, static_cast<int>(idr.size()) - 1 - 2852};
    // Type 5 with the start bit 0x80 on the first piece, neither bit in the middle and the end bit
    // 0x40 on the last.
    const uint8_t fuHeaders[3] = {0x85, 0x05, 0x45};
    for (int i = 0; i < 3; ++i) {
        const Sent &s = p[2 + i];
        EXPECT_EQ(s.payload[0], 0x7C); // NRI 3, type 28
        EXPECT_EQ(s.payload[1], fuHeaders[i]);
        EXPECT_EQ(static_cast<int>(s.payload.size()) - 2, sizes[i]);
        EXPECT_EQ(s.h.marker, i == 2);
        rebuilt.insert(rebuilt.end(), s.payload.begin() + 2, s.payload.end());
    }
    EXPECT_EQ(rebuilt, idr);
    for (size_t i = 1; i < p.size(); ++i) {
        // The cast makes the comparison hold when the sequence number wraps from 65535 to 0.
        EXPECT_EQ(p[i].h.seq, static_cast<uint16_t>(p[0].h.seq + i));
        EXPECT_EQ(p[i].h.timestamp, p[0].h.timestamp);
    }
    EXPECT_EQ(p[0].h.payload_type, 96);
}

// A result of 0 does not mean that something was sent: units too short to send are passed over
// with 0, while an absent start code or an empty frame gives -1.
struct RefuseCase
{
    const char *name;
    Bytes frame;
    int result;
};

class SendH264Refused : public ::testing::TestWithParam<RefuseCase>
{
};

TEST_P(SendH264Refused, SendsNothing)
{
    Sender<CH264RtpSession> t(0);
    const Bytes &f = GetParam().frame;
    EXPECT_EQ(t.s.SendFrame(1, f.data(), static_cast<int>(f.size()), 0, 0, 0, 0),
              GetParam().result);
    EXPECT_TRUE(t.packets(100).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SendH264Refused,
    ::testing::Values(RefuseCase{"no_start_code", Bytes{0x65, 1, 2, 3, 4, 5, 6}, -1},
                      RefuseCase{"start_code_and_2_bytes", Bytes{0, 0, 0, 1, 0x65, 1}, 0},
                      RefuseCase{"three_byte_start_code_and_4_bytes", Bytes{0, 0, 1, 0x41, 1, 2, 3},
                                 0},
                      RefuseCase{"empty", Bytes{}, -1}),
    [](const ::testing::TestParamInfo<RefuseCase> &i) { return std::string(i.param.name); });

TEST(SendH264, AFrameThatBeginsWithASliceIsOneUnit)
{
    Sender<CH264RtpSession> t(0);
    Bytes slice = nal(0x41, 200);
    Bytes inner = {0, 0, 0, 1, 0x68, 9, 9};
    // Puts a start code and a PPS header in the middle of the slice. When the first unit is a
    // slice, the rest is not searched for more units, so all 207 bytes must go out in one packet.
    slice.insert(slice.begin() + 100, inner.begin(), inner.end());
    Bytes frame = annex_b({slice});
    ASSERT_EQ(t.s.SendFrame(9, frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].payload, slice);
    EXPECT_TRUE(p[0].h.marker);
}

TEST(SendH265, ParameterSetsThenTheSlice)
{
    for (size_t sliceSize : {800u, 4000u}) {
        Sender<CH264RtpSession> t(7);
        // The type is in bits 1 to 6 of the first byte: 0x40, 0x42 and 0x44 are types 32, 33 and
        // 34, and 0x26 is 19, an IDR slice.
        Bytes vps = nal(0x40, 24), sps = nal(0x42, 40), pps = nal(0x44, 8);
        Bytes idr = nal(0x26, sliceSize);
        idr[1] = 0x01;
        Bytes frame = annex_b({vps, sps, pps, idr});
        ASSERT_EQ(t.s.SendFrame(1, frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0), 0);
        std::vector<Sent> p = t.packets();
        ASSERT_GE(p.size(), 4u);
        EXPECT_EQ(p[0].payload, vps);
        EXPECT_EQ(p[1].payload, sps);
        EXPECT_EQ(p[2].payload, pps);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(p[static_cast<size_t>(i)].h.marker);
        // 800 bytes fit into one packet and travel unchanged; 4000 need fragmentation units and go
        // on to the checks below.
        if (sliceSize <= 1428) {
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(p[3].payload, idr);
            EXPECT_TRUE(p[3].h.marker);
            continue;
        }
        // An H.265 NAL header has two bytes and neither is part of the fragment data, so both are
        // set in front before the pieces are joined.
        Bytes rebuilt = {idr[0], idr[1]};
        for (size_t i = 3; i < p.size(); ++i) {
            const Bytes &q = p[i].payload;
            // The shift binds tighter than the or: type 49 gives 0x62, and the mask keeps the bits
            // around the type, which are zero for 0x26.
            EXPECT_EQ(q[0], (idr[0] & 0x81) | 49 << 1);
            EXPECT_EQ(q[1], idr[1]);
            EXPECT_EQ(q[2] & 0x3f, 19);
            // The top bit of the FU header marks the first fragment and the next one the last; the
            // low six bits keep the real type.
            EXPECT_EQ((q[2] & 0x80) != 0, i == 3);
            EXPECT_EQ((q[2] & 0x40) != 0, i + 1 == p.size());
            EXPECT_EQ(p[i].h.marker, i + 1 == p.size());
            EXPECT_LE(q.size(), 1428u);
            rebuilt.insert(rebuilt.end(), q.begin() + 3, q.end());
        }
        EXPECT_EQ(rebuilt, idr);
    }
}

// ---- JPEG

Bytes jpeg_file(int width, int height, int sampling, int restart, bool eoi = true,
                size_t scan = 5000)
{
    // SOI and a 16-byte JFIF segment, which the sender has to step over to reach the tables.
    Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    for (int t = 0; t < 2; ++t) {
        Bytes dqt = {0xFF, 0xDB, 0, 67, uint8_t(t)};
        // Table 0 holds 1 to 64 and table 1 holds 65 to 128, so one look at an entry tells which
        // table and position it came from.
        for (int i = 0; i < 64; ++i)
            dqt.push_back(static_cast<uint8_t>(t * 64 + i + 1));
        append(j, dqt);
    }
    // A negative restart leaves DRI out, while 0 writes a DRI with interval 0; the two are
    // separate cases.
    if (restart >= 0) {
        Bytes dri = {0xFF, 0xDD, 0, 4, uint8_t(restart >> 8), uint8_t(restart)};
        append(j, dri);
    }
    // The length 17 covers itself, precision, both sizes and three components of 3 bytes. Height
    // comes before width, and sampling belongs to the first component.
    Bytes sof = {0xFF,
                 0xC0,
                 0,
                 17,
                 8,
                 uint8_t(height >> 8),
                 uint8_t(height),
                 uint8_t(width >> 8),
                 uint8_t(width),
                 3,
                 1,
                 uint8_t(sampling),
                 0,
                 2,
                 0x11,
                 1,
                 3,
                 0x11,
                 1};
    append(j, sof);
    Bytes dht = {0xFF, 0xC4, 0, 20, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    append(j, dht);
    Bytes sos = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
    append(j, sos);
    // Values stop at 249, so the scan contains no 0xFF that could pass for a marker.
    for (size_t i = 0; i < scan; ++i)
        j.push_back(static_cast<uint8_t>(i % 250));
    if (eoi) {
        j.push_back(0xFF);
        j.push_back(0xD9);
    }
    return j;
}

TEST(SendJpeg, Frame1920x1080Gives240By135Type1Q255)
{
    Sender<CH264RtpSession> t(2, 90000, 26);
    Bytes j = jpeg_file(1920, 1080, 0x22, -1);
    ASSERT_EQ(t.s.SendFrame(1, j.data(), static_cast<int>(j.size()), 0, 0, 0, 0), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_GE(p.size(), 4u);
    // The last 5002 bytes are the 5000 scan bytes and the EOI, which is sent along as the end of
    // the scan data.
    size_t scanStart = j.size() - 5002;
    Bytes scan;
    for (size_t i = 0; i < p.size(); ++i) {
        const Bytes &q = p[i].payload;
        int offset = q[1] << 16 | q[2] << 8 | q[3];
        // Offsets count scan bytes only, so each must equal what the earlier packets brought; the
        // table bytes of the first packet do not add to it.
        EXPECT_EQ(offset, static_cast<int>(scan.size()));
        EXPECT_EQ(q[4], 1);
        EXPECT_EQ(q[5], 255);
        EXPECT_EQ(q[6], 240);
        EXPECT_EQ(q[7], 135);
        size_t at = 8;
        if (i == 0) {
            EXPECT_EQ(q[8], 0);
            EXPECT_EQ(q[9], 0);
            EXPECT_EQ(q[10] << 8 | q[11], 128);
            EXPECT_EQ(q[12], 1);       // first entry of table 0
            EXPECT_EQ(q[12 + 64], 65); // first entry of table 1
            // The first packet has 8 bytes of main header, 4 of table header and 128 of tables
            // before its scan data; later ones have the main header alone.
            at = 12 + 128;
        }
        scan.insert(scan.end(), q.begin() + static_cast<long>(at), q.end());
        EXPECT_EQ(p[i].h.marker, i + 1 == p.size());
        EXPECT_LE(q.size(), 1428u);
    }
    EXPECT_EQ(scan, Bytes(j.begin() + static_cast<long>(scanStart), j.end()));
}

// type, w8 and h8 are compared when result is 0; refused files must send nothing and leave them at
// 0.
struct JpegCase
{
    const char *name;
    Bytes file;
    int result;
    int type, w8, h8;
};

class SendJpegTable : public ::testing::TestWithParam<JpegCase>
{
};

TEST_P(SendJpegTable, TypeAndSize)
{
    const JpegCase &c = GetParam();
    Sender<CH264RtpSession> t(2, 90000, 26);
    EXPECT_EQ(t.s.SendFrame(1, c.file.data(), static_cast<int>(c.file.size()), 0, 0, 0, 0),
              c.result);
    std::vector<Sent> p = t.packets(100);
    if (c.result != 0) {
        EXPECT_TRUE(p.empty());
        return;
    }
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0].payload[4], c.type);
    EXPECT_EQ(p[0].payload[6], c.w8);
    EXPECT_EQ(p[0].payload[7], c.h8);
    if (c.type >= 64) {
        for (const Sent &s : p) { // restart marker header in every packet
            // 4 is the interval of the one case in the table with a type of 64 or more, so another
            // restart case needs this value changed or carried in JpegCase.
            EXPECT_EQ(s.payload[8] << 8 | s.payload[9], 4);
            EXPECT_EQ(s.payload[10], 0xFF);
            EXPECT_EQ(s.payload[11], 0xFF);
        }
    }
}

// Sizes are rounded up to blocks of 8, so 641 by 479 becomes 81 by 60. Width 2048 is 256 blocks,
// which the byte carries as 0; 2049 is refused. An interval of 0 keeps type 1 instead of 65.
INSTANTIATE_TEST_SUITE_P(
    Files, SendJpegTable,
    ::testing::Values(JpegCase{"type0_422", jpeg_file(640, 480, 0x21, -1), 0, 0, 80, 60},
                      JpegCase{"size_rounded_up", jpeg_file(641, 479, 0x22, -1), 0, 1, 81, 60},
                      JpegCase{"restart_interval", jpeg_file(320, 240, 0x22, 4), 0, 65, 40, 30},
                      JpegCase{"restart_interval_0", jpeg_file(320, 240, 0x22, 0), 0, 1, 40, 30},
                      JpegCase{"width_2048_is_0", jpeg_file(2048, 64, 0x22, -1), 0, 1, 0, 8},
                      JpegCase{"width_2049_refused", jpeg_file(2049, 64, 0x22, -1), -1, 0, 0, 0},
                      JpegCase{"height_4096_refused", jpeg_file(64, 4096, 0x22, -1), -1, 0, 0, 0},
                      JpegCase{"sampling_0x11_refused", jpeg_file(64, 64, 0x11, -1), -1, 0, 0, 0},
                      JpegCase{"no_eoi_refused", jpeg_file(64, 64, 0x22, -1, false), -1, 0, 0, 0},
                      JpegCase{"not_a_jpeg", Bytes{1, 2, 3, 4, 0xFF, 0xD9}, -1, 0, 0, 0},
                      JpegCase{"segment_past_end",
                               Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x40, 0, 0xFF, 0xD9}, -1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<JpegCase> &i) { return std::string(i.param.name); });

// ---- timestamps, audio, application data

TEST(SendAudio, BackChannelTimestampsAdvanceByTheBlock)
{
    Sender<CAudioRtpSession> t(4, 8000, 0);
    Bytes block(320, 0xD5);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(t.s.SendAudio(block.data(), 320, 0, 0, 0, 0), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The time arguments are all 0, so the session counts for itself, one tick per byte. It
        // advances before sending, which is why the first block has 320 and not 0.
        EXPECT_EQ(p[static_cast<size_t>(i)].h.timestamp, static_cast<uint32_t>(320 * (i + 1)));
        EXPECT_EQ(p[static_cast<size_t>(i)].h.payload_type, 0);
        EXPECT_TRUE(p[static_cast<size_t>(i)].h.marker);
        EXPECT_EQ(p[static_cast<size_t>(i)].payload, block);
    }
}

TEST(SendAudio, LargeFramesArePiecesWithTheirByteOffset)
{
    Sender<CH264RtpSession> t(3, 8000, 8);
    Bytes data(3000, 0x55);
    // The last argument, 1, makes 16000 count as the given timestamp. Pieces of 1428, 1428 and 144
    // bytes follow, each with its byte offset added, as one byte is one sample.
    ASSERT_EQ(t.s.SendFrame(8, data.data(), 3000, 16000, 0, 0, 1), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_EQ(p.size(), 3u);
    const uint32_t ts[3] = {16000, 16000 + 1428, 16000 + 2856};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p[i].h.timestamp, ts[i]);
        EXPECT_EQ(p[i].h.marker, i == 2);
    }
}

TEST(SendApp, PiecesShareTheFrameTimestamp)
{
    Sender<CH264RtpSession> t(20, 90000, 107);
    Bytes data(2000, 0x33);
    ASSERT_EQ(t.s.SendFrame(32, data.data(), 2000, 0, 10, 0, 0), 0);
    // The same bytes 200 ms later. Each frame of 2000 bytes takes two packets, and at 90 ticks per
    // millisecond the frames lie 18000 apart.
    ASSERT_EQ(t.s.SendFrame(32, data.data(), 2000, 0, 10, 200000, 0), 0);
    std::vector<Sent> p = t.packets();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].h.timestamp, p[1].h.timestamp);
    EXPECT_TRUE(p[1].h.marker);
    EXPECT_EQ(p[2].h.timestamp - p[0].h.timestamp, 90u * 200);
}

// Each inner list has five values, the four SendFrame arguments and then the expected timestamp,
// which the test reads as f[4].
struct TimeCase
{
    const char *name;
    // (timestamp, sec, usec, flags) per frame and the RTP timestamp expected
    std::vector<std::vector<uint32_t>> frames;
};

class SendTimestamps : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(SendTimestamps, FollowTheFrameTimes)
{
    Sender<CH264RtpSession> t(0);
    Bytes frame = annex_b({nal(0x41, 100)});
    for (const auto &f : GetParam().frames) {
        ASSERT_EQ(t.s.SendFrame(9, frame.data(), static_cast<int>(frame.size()), f[0], f[1], f[2],
                                static_cast<int>(f[3])),
                  0);
        // Drained after each frame, so the single packet found belongs to the frame just sent.
        std::vector<Sent> p = t.packets(100);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].h.timestamp, f[4]);
    }
}

// Without flag 1 the timestamp argument, such as 7, is ignored and the first frame gets 0. After a
// given 500, a frame 100 ms later gets 500 + 9000 = 9500. A time that goes back counts as 40 ms,
// or 3600 ticks.
INSTANTIATE_TEST_SUITE_P(
    Rules, SendTimestamps,
    ::testing::Values(TimeCase{"given_timestamps", {{1000, 0, 0, 1, 1000}, {4600, 0, 0, 1, 4600}}},
                      TimeCase{"from_frame_times",
                               {{7, 5, 0, 0, 0}, {7, 5, 40000, 0, 3600}, {7, 6, 0, 0, 90000}}},
                      TimeCase{"time_going_back_adds_40ms", {{0, 5, 0, 0, 0}, {0, 4, 0, 0, 3600}}},
                      TimeCase{"first_given_then_times",
                               {{500, 1, 0, 1, 500}, {0, 1, 100000, 0, 9500}}}),
    [](const ::testing::TestParamInfo<TimeCase> &i) { return std::string(i.param.name); });

// On a caller's TCP connection every packet goes out '$'-framed on the
// stream's first channel.
TEST(SendFrame, CallerTcpFramesEachPacket)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    CH264RtpSession s;
    // sv[0] stands in for the caller's connection, with 6 and 7 as the stream's channels; sv[1]
    // reads what was written.
    s.AttachSockets(sv[0], 6, 7, true, false, nullptr, nullptr);
    s.SetStreamType(0);
    s.SetPayloadType(96);
    Bytes sps = nal(0x67, 20), idr = nal(0x65, 4000);
    Bytes frame = annex_b({sps, idr});
    ASSERT_EQ(s.SendFrame(1, frame.data(), static_cast<int>(frame.size()), 900, 0, 0, 1), 0);
    Bytes got(65536);
    // SendFrame has already written everything when it returns, so one non-blocking read into a
    // buffer larger than the frame suffices, and a failed send cannot hang the test.
    ssize_t n = recv(sv[1], got.data(), got.size(), MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    got.resize(static_cast<size_t>(n));
    std::vector<Sent> packets;
    size_t pos = 0;
    while (pos + 4 <= got.size()) {
        ASSERT_EQ(got[pos], '$');
        EXPECT_EQ(got[pos + 1], 6);
        // Framing is '$', the channel and a 16-bit big-endian length that does not count these 4
        // bytes.
        size_t len = static_cast<size_t>(got[pos + 2] << 8 | got[pos + 3]);
        ASSERT_LE(pos + 4 + len, got.size());
        Sent p;
        p.packet.assign(got.begin() + static_cast<long>(pos + 4),
                        got.begin() + static_cast<long>(pos + 4 + len));
        ASSERT_TRUE(p.h.Parse(p.packet.data(), static_cast<int>(p.packet.size())));
        p.payload.assign(p.h.payload, p.h.payload + p.h.payload_len);
        packets.push_back(p);
        pos += 4 + len;
    }
    // Ending exactly at the last byte shows that no partial packet or stray data follows.
    EXPECT_EQ(pos, got.size());
    ASSERT_EQ(packets.size(), 4u); // SPS, then three FU-A pieces
    EXPECT_EQ(packets[0].payload, sps);
    Bytes rebuilt = {
        static_cast<uint8_t>((packets[1].payload[0] & 0xE0) | (packets[1].payload[1] & 0x1f))};
    for (size_t i = 1; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].h.timestamp, 900u);
        EXPECT_EQ(packets[i].h.marker, i + 1 == packets.size());
        rebuilt.insert(rebuilt.end(), packets[i].payload.begin() + 2, packets[i].payload.end());
    }
    EXPECT_EQ(rebuilt, idr);
    close(sv[0]);
    close(sv[1]);
}

// The session has a socket to send from, but AddDestination was not called.
TEST(SendFrame, WithoutDestinationIsRefused)
{
    CH264RtpSession s;
    s.CreateForSend(free_even_port(), false, nullptr, nullptr);
    s.SetStreamType(0);
    Bytes frame = annex_b({nal(0x41, 100)});
    EXPECT_EQ(s.SendFrame(9, frame.data(), static_cast<int>(frame.size()), 0, 0, 0, 0), -1);
}

// ---- the Control 30 walk

struct Seen
{
    int streamType, flags;
    uint32_t frameLen;
};

// Callback context for the walk. send notes what it was given and returns 0, 1, 2 and so on, so
// the walk's result tells which frame was sent last; with stop set it asks the walk to end.
struct WalkLog
{
    std::vector<Seen> seen;
    int result = 0;
    bool stop = false;
    static int send(void *ctx, const KuvoInputFrame &f, int *outcome)
    {
        auto *w = static_cast<WalkLog *>(ctx);
        w->seen.push_back({f.streamType, f.flags, f.frameLen});
        *outcome = w->stop ? KUVO_INPUT_STOP : KUVO_INPUT_SENT;
        return w->result++;
    }
};

// One input frame filled with 0x11. Type 8 is audio and keeps its format in a field of its own, so
// codecOrFormat goes there; other types set codec_id.
Bytes kuvo(uint32_t type, int codecOrFormat, size_t len, uint32_t start = KUVO_FRAME_STARTCODE)
{
    kuvo_frame_hdr h{};
    h.start_code = start;
    h.frame_type = type;
    if (type == 8)
        h.audio.audio_format = static_cast<uint8_t>(codecOrFormat);
    else
        h.codec_id = static_cast<uint8_t>(codecOrFormat);
    return frame_bytes(h, Bytes(len, 0x11));
}

struct WalkCase
{
    const char *name;
    Bytes input;
    int result;
    std::vector<Seen> seen;
};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        append(out, p);
    return out;
}

// Overwrites frame_len at byte 20 of the header without touching the data, so the claim and the
// bytes present disagree.
Bytes with_len(Bytes frame, uint32_t frameLen)
{
    memcpy(frame.data() + 20, &frameLen, 4);
    return frame;
}

class Control30Walk : public ::testing::TestWithParam<WalkCase>
{
};

// A fault in the first frame gives -1. A fault in a later one ends the walk, and the result of the
// last frame sent is returned, so two good frames give 1 and a good one before a bad one gives 0.
TEST_P(Control30Walk, ChoosesStreamsAndStopsAtTheEnd)
{
    const WalkCase &c = GetParam();
    WalkLog w;
    EXPECT_EQ(kuvo_input_walk(c.input.data(), static_cast<int>(c.input.size()), WalkLog::send, &w),
              c.result);
    ASSERT_EQ(w.seen.size(), c.seen.size());
    for (size_t i = 0; i < c.seen.size(); ++i) {
        EXPECT_EQ(w.seen[i].streamType, c.seen[i].streamType) << i;
        EXPECT_EQ(w.seen[i].flags, c.seen[i].flags) << i;
        EXPECT_EQ(w.seen[i].frameLen, c.seen[i].frameLen) << i;
    }
}

// The top bit together with bit 0. The cast is needed because the value does not fit a positive
// int.
const int kRaw = static_cast<int>(0x80000001u);

// Audio format 8 is skipped when it comes first but taken as stream type 3 after format 1. The
// lengths near 4 GB would wrap in 32 bits: 0xFFFFFFF0 + 36 becomes 20, which would seem to fit, so
// they must be refused before such a sum is trusted.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Control30Walk,
    ::testing::Values(
        WalkCase{"two_frames_back_to_back",
                 join({kuvo(1, 8, 100), kuvo(9, 8, 50)}),
                 1,
                 {{0, 1, 100}, {0, 1, 50}}},
        WalkCase{"codecs",
                 join({kuvo(1, 2, 10), kuvo(18, 16, 10), kuvo(19, 17, 10)}),
                 2,
                 {{2, 1, 10}, {7, 1, 10}, {7, kRaw, 10}}},
        WalkCase{"flags_are_each_frames_own",
                 join({kuvo(1, 9, 10), kuvo(9, 5, 10)}),
                 1,
                 {{0, kRaw, 10}, {0, 0, 10}}},
        WalkCase{"audio_after_a_raw_frame_has_no_flags",
                 join({kuvo(1, 17, 10), kuvo(8, 1, 320), kuvo(8, 2, 320)}),
                 2,
                 {{7, kRaw, 10}, {3, 0, 320}, {4, 0, 320}}},
        WalkCase{"unknown_codec_is_h264_without_flags", kuvo(1, 5, 10), 0, {{0, 0, 10}}},
        WalkCase{"audio_formats",
                 join({kuvo(8, 1, 320), kuvo(8, 8, 320), kuvo(8, 2, 320)}),
                 2,
                 {{3, 0, 320}, {3, 0, 320}, {4, 0, 320}}},
        WalkCase{"audio_format_8_first_is_skipped",
                 join({kuvo(8, 8, 320), kuvo(8, 2, 320)}),
                 0,
                 {{4, 0, 320}}},
        WalkCase{"other_types_skipped", join({kuvo(32, 0, 10), kuvo(1, 8, 10)}), 0, {{0, 1, 10}}},
        WalkCase{"frame_len_beyond_data", with_len(kuvo(1, 8, 100), 101), -1, {}},
        WalkCase{"second_frame_beyond_data",
                 join({kuvo(1, 8, 10), with_len(kuvo(9, 8, 10), 11)}),
                 0,
                 {{0, 1, 10}}},
        WalkCase{"frame_len_near_4g", with_len(kuvo(1, 8, 100), 0xFFFFFFF0u), -1, {}},
        WalkCase{"second_frame_len_near_4g",
                 join({kuvo(1, 8, 10), with_len(kuvo(9, 8, 10), 0xFFFFFFE8u)}),
                 0,
                 {{0, 1, 10}}},
        WalkCase{"short_tail_after_a_frame",
                 join({kuvo(1, 8, 10), Bytes{0x00, 0x00, 0x01, 0xAB, 1, 2, 3, 4}}),
                 0,
                 {{0, 1, 10}}},
        WalkCase{"next_start_code_wrong",
                 join({kuvo(1, 8, 10), kuvo(1, 8, 10, 0x12345678u)}),
                 0,
                 {{0, 1, 10}}},
        WalkCase{"first_start_code_wrong", kuvo(1, 8, 10, 0xAB020000u), -1, {}},
        WalkCase{"shorter_than_a_header", Bytes(20, 0), -1, {}}),
    [](const ::testing::TestParamInfo<WalkCase> &i) { return std::string(i.param.name); });

TEST(Control30Walk, AStopEndsTheWalk)
{
    WalkLog w;
    w.stop = true;
    Bytes in = join({kuvo(1, 8, 10), kuvo(9, 8, 10)});
    // The frame that asked for the stop has been handed over, hence one entry in seen, but the
    // walk reports -1 and does not reach the second frame.
    EXPECT_EQ(kuvo_input_walk(in.data(), static_cast<int>(in.size()), WalkLog::send, &w), -1);
    EXPECT_EQ(w.seen.size(), 1u);
}

} // namespace
