// MPEG program streams over RTP: packs of system header, stream map and PES
// packets give one video frame per pack and G.711 audio in 320-byte frames;
// lengths that do not fit the bytes present lose the pack, not the stream.
#include "payload_fixture.h"

#include "client/rtsp/CH264RtpSession.h"
#include "client/rtsp/ps_start_code.h"

#include <gtest/gtest.h>

namespace {

// A 14-byte MPEG-2 pack header. The low three bits of its last byte give the number of stuffing
// bytes that follow, so stuffing must be 0 to 7; with 7 the byte is 0xFF and the header grows to
// 21 bytes.
Bytes pack_header(int stuffing = 0)
{
    Bytes b = {0, 0, 1, 0xBA, 0x44, 0,    4,
               0, 4, 1, 0x01, 0x89, 0xC3, static_cast<uint8_t>(0xF8 | stuffing)};
    for (int i = 0; i < stuffing; ++i)
        b.push_back(0xFF);
    return b;
}

// The length field says 12, which counts the bytes behind the first 6, for 18 in total.
Bytes system_header()
{
    Bytes b = {0,    0,    1,    0xBB, 0,    12,   0x80, 0x04, 0xE1,
               0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0x80, 0xC0, 0xC0, 0x08};
    return b;
}

// Program stream map with (stream_type, stream_id) entries.
Bytes stream_map(const std::vector<std::pair<int, int>> &entries, int infoOverrun = 0)
{
    // Each entry is 4 bytes: type, id and a 16-bit descriptor length. No descriptors are ever
    // written, so a nonzero infoOverrun claims bytes that the entry does not have.
    Bytes es;
    for (auto e : entries) {
        Bytes one = {uint8_t(e.first), uint8_t(e.second), 0, uint8_t(infoOverrun)};
        append(es, one);
    }
    Bytes body = {0xE0, 0xFF, 0, 0, uint8_t(es.size() >> 8), uint8_t(es.size())};
    append(body, es);
    // The CRC field is filled with zeros rather than computed.
    Bytes crc = {0, 0, 0, 0};
    append(body, crc);
    Bytes b = {0, 0, 1, 0xBC, uint8_t(body.size() >> 8), uint8_t(body.size())};
    append(b, body);
    return b;
}

// PES_packet_length counts everything behind itself: 3 flag and length bytes, 5 PTS bytes and the
// payload, so 320 bytes of audio give 328. The field has 16 bits, which limits the payload to
// 65527 bytes.
Bytes pes(int id, const Bytes &payload, int lengthAdjust = 0)
{
    int hdl = 5;
    int len = 3 + hdl + static_cast<int>(payload.size()) + lengthAdjust;
    Bytes b = {
        0, 0, 1, uint8_t(id), uint8_t(len >> 8), uint8_t(len), 0x80, 0x80, uint8_t(hdl), 0x21, 0,
        1, 0, 1};
    append(b, payload);
    return b;
}

// Video as PES packets of at most 60000 bytes.
Bytes video_pes(const Bytes &annexB)
{
    Bytes out;
    // A frame above 60000 bytes spreads over several PES packets, since one length field could not
    // describe it. The receiver has to join them into one frame again.
    for (size_t off = 0; off < annexB.size(); off += 60000) {
        size_t n = std::min<size_t>(60000, annexB.size() - off);
        append(out, pes(0xE0, Bytes(annexB.begin() + static_cast<long>(off),
                                    annexB.begin() + static_cast<long>(off + n))));
    }
    return out;
}

// Feeds packs to one session and sorts what the sink recorded. log comes before the session so
// that it is destroyed after it; seq carries over from pack to pack.
struct Demux
{
    SinkLog log;
    CH264RtpSession s;
    uint16_t seq = 7;
    Demux()
    {
        s.SetStreamType(9);
        s.SetPayloadType(96);
        s.SetSink(nullptr, SinkLog::sink, &log);
    }
    // Cuts a pack into RTP payloads of at most chunk bytes without regard to its inner headers,
    // and marks the last one. The payload with index lose is left out after its sequence number
    // was taken, so the session sees a gap.
    void send(const Bytes &pack, uint32_t ts, int chunk = 1400, int lose = -1)
    {
        int i = 0;
        for (size_t off = 0; off < pack.size(); off += static_cast<size_t>(chunk), ++i) {
            size_t n = std::min(pack.size() - off, static_cast<size_t>(chunk));
            RtpBuild b;
            b.seq = seq++;
            b.ts = ts;
            b.marker = off + n == pack.size();
            if (i == lose)
                continue;
            Bytes p = rtp_packet(b, Bytes(pack.begin() + static_cast<long>(off),
                                          pack.begin() + static_cast<long>(off + n)));
            s.DealRecvPacket(p.data(), static_cast<int>(p.size()));
        }
    }
    // Returns pointers into log.frames rather than copies, so the tests call it again after a
    // further send. Error events have another eventClass and are left out.
    std::vector<const Frame *> video() const
    {
        std::vector<const Frame *> v;
        for (const Frame &f : log.frames)
            if (f.eventClass == 0 && f.frameType != 8 && f.frameType != 14)
                v.push_back(&f);
        return v;
    }
    std::vector<const Frame *> audio() const
    {
        std::vector<const Frame *> v;
        for (const Frame &f : log.frames)
            if (f.eventClass == 0 && f.frameType == 8)
                v.push_back(&f);
        return v;
    }
};

// Loaded on the first call and shared by the tests. Unit 0 serves as the key frame with its SPS;
// units 1 and 2 as frames that follow it.
const std::vector<AccessUnit> &clip()
{
    static std::vector<AccessUnit> aus = load_clip("ch4_main.h264", false);
    return aus;
}

// Pack header, system header, map, then video: the system header is what sets this pack apart from
// p_pack as a key frame, and the map names H.264 video and G.711 audio.
Bytes key_pack(int stuffing = 0)
{
    Bytes p = pack_header(stuffing);
    append(p, system_header());
    append(p, stream_map({{0x1B, 0xE0}, {0x90, 0xC0}}));
    append(p, video_pes(clip()[0].annexB()));
    return p;
}

Bytes p_pack(int index)
{
    Bytes p = pack_header();
    append(p, video_pes(clip()[static_cast<size_t>(index)].annexB()));
    return p;
}

struct PackCase
{
    const char *name;
    int chunk;
    int stuffing;
};

class PsPacks : public ::testing::TestWithParam<PackCase>
{
};

// The second and third packs have neither map nor SPS, so codec 8 and 640x360 must hold beyond the
// key pack.
TEST_P(PsPacks, KeyAndFollowingPacksAreFrames)
{
    const PackCase &c = GetParam();
    ASSERT_GE(clip().size(), 3u);
    Demux d;
    d.send(key_pack(c.stuffing), 90000, c.chunk);
    d.send(p_pack(1), 93600, c.chunk);
    d.send(p_pack(2), 97200, c.chunk);
    std::vector<const Frame *> v = d.video();
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < v.size(); ++i) {
        kuvo_frame_hdr h = header_of(v[i]->data);
        EXPECT_EQ(v[i]->code, 9);
        EXPECT_EQ(h.frame_type, i == 0 ? 1u : 9u);
        EXPECT_EQ(h.frame_no, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(h.codec_id, 8);
        EXPECT_EQ(h.timestamp, static_cast<uint32_t>(90000 + 3600 * i));
        EXPECT_EQ(h.time_sec, 1u);
        // 3600 ticks of the 90 kHz clock are 40 ms: timestamp 93600 is 1 s and 40000 us.
        EXPECT_EQ(h.time_usec, static_cast<uint32_t>(40000 * i));
        EXPECT_EQ(h.width, 640); // the clip's SPS
        EXPECT_EQ(h.height, 360);
        EXPECT_EQ(Bytes(v[i]->data.begin() + 36, v[i]->data.end()), clip()[i].annexB());
    }
}

// Small chunks cut through headers. At 61 the first PES header, which starts at byte 56 of the key
// pack, is split; at 17 the stuffed 21-byte pack header itself needs two packets. A chunk of 1 <<
// 20 leaves any pack up to that size whole.
INSTANTIATE_TEST_SUITE_P(Chunks, PsPacks,
                         ::testing::Values(PackCase{"chunks_of_1400", 1400, 0},
                                           PackCase{"chunks_of_61", 61, 0},
                                           PackCase{"chunks_of_17_stuffing_7", 17, 7},
                                           PackCase{"one_packet_per_pack", 1 << 20, 3}),
                         [](const ::testing::TestParamInfo<PackCase> &i) {
                             return std::string(i.param.name);
                         });

// On a fresh session no SPS has been seen, so the size is the 1920x1080 default and not the clip's
// 640x360.
TEST(PsPack, WithoutSystemHeaderIsNotKeyAndSizeIsTheDefault)
{
    Demux d;
    d.send(p_pack(1), 90000);
    std::vector<const Frame *> v = d.video();
    ASSERT_EQ(v.size(), 1u);
    kuvo_frame_hdr h = header_of(v[0]->data);
    EXPECT_EQ(h.frame_type, 9u);
    EXPECT_EQ(h.width, 1920);
    EXPECT_EQ(h.height, 1080);
}

struct MapCase
{
    const char *name;
    int streamType;
    int codec;
};

class PsMap : public ::testing::TestWithParam<MapCase>
{
};

// The video bytes are the same H.264 unit in each case, so a differing codec_id can come from the
// map's stream type alone.
TEST_P(PsMap, VideoStreamTypeGivesTheCodec)
{
    Demux d;
    Bytes p = pack_header();
    append(p, stream_map({{GetParam().streamType, 0xE0}}));
    append(p, video_pes(clip()[1].annexB()));
    d.send(p, 90000);
    std::vector<const Frame *> v = d.video();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(header_of(v[0]->data).codec_id, GetParam().codec);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PsMap,
                         ::testing::Values(MapCase{"h264_0x1b", 0x1B, 8},
                                           MapCase{"mpeg4_0x10", 0x10, 2},
                                           MapCase{"type_0x80", 0x80, 20}),
                         [](const ::testing::TestParamInfo<MapCase> &i) {
                             return std::string(i.param.name);
                         });

// frames lists the expected piece sizes, which add up to bytes. Bit 0 of openFlags must show up
// again in the flags of each delivered frame.
struct AudioCase
{
    const char *name;
    int bytes;
    std::vector<int> frames;
    int openFlags;
};

class PsAudio : public ::testing::TestWithParam<AudioCase>
{
};

TEST_P(PsAudio, G711IsCutInto320ByteFrames)
{
    const AudioCase &c = GetParam();
    Demux d;
    d.s.SetOpenFlags(c.openFlags);
    Bytes audio(static_cast<size_t>(c.bytes));
    // The pattern repeats after 256 bytes, not after 320, so a piece taken from the wrong place
    // would not compare equal.
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<uint8_t>(i * 3);
    Bytes p = pack_header();
    append(p, stream_map({{0x90, 0xC0}}));
    append(p, pes(0xC0, audio));
    // 14 bytes of pack header, 20 of map, 14 of PES header and 1000 of audio make 1048 bytes, sent
    // here as four packets, so audio pieces reach across packet borders.
    d.send(p, 8000, 300);
    std::vector<const Frame *> a = d.audio();
    ASSERT_EQ(a.size(), c.frames.size());
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        kuvo_frame_hdr h = header_of(a[i]->data);
        EXPECT_EQ(h.frame_type, 8u);
        EXPECT_EQ(h.frame_no, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(h.frame_len, static_cast<uint32_t>(c.frames[i]));
        EXPECT_EQ(h.audio.audio_format, 1);
        // G.711 has one byte per sample, so the timestamp advances by the byte offset. At 8000 Hz
        // a sample lasts 125 us: the second piece has 8320, which is 1 s and 40000 us.
        EXPECT_EQ(h.timestamp, static_cast<uint32_t>(8000 + off));
        EXPECT_EQ(h.time_sec, static_cast<uint32_t>((8000 + off) / 8000));
        EXPECT_EQ(h.time_usec, static_cast<uint32_t>((8000 + off) % 8000 * 125));
        EXPECT_EQ(Bytes(a[i]->data.begin() + 36, a[i]->data.end()),
                  Bytes(audio.begin() + static_cast<long>(off),
                        audio.begin() + static_cast<long>(off) + c.frames[i]));
        EXPECT_EQ(a[i]->flags & 1, c.openFlags & 1);
        off += static_cast<size_t>(c.frames[i]);
    }
    EXPECT_TRUE(d.video().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PsAudio,
    ::testing::Values(AudioCase{"bytes_1000", 1000, {320, 320, 320, 40}, 0},
                      AudioCase{"bytes_1000_owned", 1000, {320, 320, 320, 40}, 1},
                      AudioCase{"bytes_320_one_frame", 320, {320}, 0},
                      AudioCase{"bytes_200_one_frame", 200, {200}, 1},
                      AudioCase{"bytes_640", 640, {320, 320}, 0}),
    [](const ::testing::TestParamInfo<AudioCase> &i) { return std::string(i.param.name); });

// Broken packs give no frame; the next good pack is still delivered.
struct BadCase
{
    const char *name;
    // A function rather than a finished pack, so the clip is read when the test runs and not while
    // the cases are being registered.
    Bytes (*make)();
    int lose;
};

Bytes pes_shorter_than_its_header()
{
    Bytes p = pack_header();
    append(p, pes(0xE0, clip()[1].annexB()));
    // PES_packet_length 4: less than the 5 header data bytes + 3.
    p[14 + 4] = 0;
    p[14 + 5] = 4;
    return p;
}

Bytes map_entry_past_map()
{
    Bytes p = pack_header();
    // The entry claims 200 descriptor bytes although the CRC follows it at once.
    append(p, stream_map({{0x1B, 0xE0}}, 200));
    append(p, video_pes(clip()[1].annexB()));
    return p;
}

Bytes system_header_past_packet()
{
    Bytes p = pack_header();
    Bytes sh = system_header();
    // With the low byte still 12 the length reads 0x130C, or 4876.
    sh[4] = 0x13; // 4900 bytes claimed in a 1400-byte packet
    append(p, sh);
    append(p, video_pes(clip()[1].annexB()));
    return p;
}

// The video behind the odd start code is intact, but the pack is expected to be given up as a
// whole instead of being searched for the next known code.
Bytes unknown_start_code()
{
    Bytes p = pack_header();
    Bytes odd = {0, 0, 1, 0xB5, 0, 0};
    append(p, odd);
    append(p, video_pes(clip()[1].annexB()));
    return p;
}

// The PES packet is complete, yet no frame may come out: what follows a PES packet must again be a
// start code.
Bytes garbage_after_pes()
{
    Bytes p = p_pack(1);
    Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    append(p, junk);
    return p;
}

// The system header makes this a key pack, but unit 1 brings no SPS, and on a new session none was
// seen before.
Bytes key_pack_without_sps()
{
    Bytes p = pack_header();
    append(p, system_header());
    append(p, video_pes(clip()[1].annexB()));
    return p;
}

// The pack itself is good; the case's lose value of 2 drops the payload with bytes 2800 to 4199,
// so the pack must be longer than 2800 bytes for anything to be lost.
Bytes lost_packet()
{
    return key_pack();
}

class PsBad : public ::testing::TestWithParam<BadCase>
{
};

// The good pack goes to the same session with the next sequence numbers, so its timestamp and
// bytes prove that nothing of the broken pack was kept.
TEST_P(PsBad, LosesThePackOnly)
{
    Demux d;
    d.send(GetParam().make(), 90000, 1400, GetParam().lose);
    EXPECT_TRUE(d.video().empty());
    d.send(key_pack(), 93600);
    std::vector<const Frame *> v = d.video();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(header_of(v[0]->data).timestamp, 93600u);
    EXPECT_EQ(Bytes(v[0]->data.begin() + 36, v[0]->data.end()), clip()[0].annexB());
}

INSTANTIATE_TEST_SUITE_P(
    Refused, PsBad,
    ::testing::Values(BadCase{"pes_length_below_header", pes_shorter_than_its_header, -1},
                      BadCase{"map_entry_past_map", map_entry_past_map, -1},
                      BadCase{"system_header_past_packet", system_header_past_packet, -1},
                      BadCase{"unknown_start_code", unknown_start_code, -1},
                      BadCase{"bytes_where_a_header_must_follow", garbage_after_pes, -1},
                      BadCase{"key_pack_without_sps", key_pack_without_sps, -1},
                      BadCase{"lost_packet_inside_pack", lost_packet, 2}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

// given is separate from ssrc because not calling SetSsrc is a case of its own: then the sender is
// accepted whatever its SSRC.
struct SsrcCase
{
    const char *name;
    bool given;
    uint32_t ssrc;
    size_t frames;
};

class PsSsrc : public ::testing::TestWithParam<SsrcCase>
{};

// The packets are sent with SSRC 0x01020304.
TEST_P(PsSsrc, AGivenSsrcIsTheOnlySenderTaken)
{
    Demux d;
    if (GetParam().given)
        d.s.SetSsrc(GetParam().ssrc);
    d.send(key_pack(), 90000);
    EXPECT_EQ(d.video().size(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Senders, PsSsrc,
                         ::testing::Values(SsrcCase{"none_given", false, 0, 1},
                                           SsrcCase{"same_given", true, 0x01020304, 1},
                                           SsrcCase{"other_given", true, 0x01020305, 0}),
                         [](const ::testing::TestParamInfo<SsrcCase> &i) {
                             return std::string(i.param.name);
                         });

// The session was set to payload type 96, so a packet with 33 yields one event of class 3 with
// code 18 and no media frame, although its payload is a valid pack header.
TEST(PsSession, AnotherPayloadTypeReportsError18)
{
    Demux d;
    RtpBuild b;
    b.pt = 33;
    Bytes p = rtp_packet(b, pack_header());
    d.s.DealRecvPacket(p.data(), static_cast<int>(p.size()));
    ASSERT_EQ(d.log.frames.size(), 1u);
    EXPECT_EQ(d.log.frames[0].eventClass, 3);
    EXPECT_EQ(d.log.frames[0].code, 18);
}

TEST(PsStartCodes, Tests)
{
    // other differs from audio by its id alone, so 0xC1 does not count as a PES header here.
    // shifted has the audio id behind a prefix whose bytes are in the wrong order.
    const uint8_t pack[] = {0, 0, 1, 0xBA}, map[] = {0, 0, 1, 0xBC}, audio[] = {0, 0, 1, 0xC0},
                  video[] = {0, 0, 1, 0xE0}, priv[] = {0, 0, 1, 0xBD}, other[] = {0, 0, 1, 0xC1},
                  shifted[] = {0, 1, 0, 0xC0};
    EXPECT_TRUE(IsPackHeader(pack));
    EXPECT_FALSE(IsPackHeader(map));
    EXPECT_TRUE(IsPsmHeader(map));
    EXPECT_TRUE(IsAudioPesHeader(audio));
    EXPECT_FALSE(IsAudioPesHeader(video));
    EXPECT_TRUE(IsPesHeader(audio));
    EXPECT_TRUE(IsPesHeader(video));
    EXPECT_TRUE(IsPesHeader(priv));
    EXPECT_FALSE(IsPesHeader(other));
    EXPECT_FALSE(IsPesHeader(shifted));
}

} // namespace
