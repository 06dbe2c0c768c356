// Application data joined up to the marker, and G.711 cut into 40 ms frames
// handed over eight at a time; on their own sessions and on a video session.
#include "payload_fixture.h"

#include "client/rtsp/CAppRtpSession.h"
#include "client/rtsp/CAudioRtpSession.h"
#include "client/rtsp/CH264RtpSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Either session kind behind one face.
struct Receiver
{
    virtual ~Receiver() = default;
    virtual int feed(const Bytes &p) = 0;
    SinkLog log;
};

// Exactly one of the two pointers is set, and feed picks the session by testing video. The log
// lives in the base class, so it is built before the sessions and destroyed after them; their
// sinks hold its address throughout.
struct AppReceiver : Receiver
{
    explicit AppReceiver(bool onVideo, int openFlags)
    {
        if (onVideo) {
            video.reset(new CH264RtpSession);
            video->SetStreamType(20);
            video->SetOpenFlags(openFlags);
            video->SetPayloadType(107);
            video->SetSink(nullptr, SinkLog::sink, &log);
        } else {
            app.reset(new CAppRtpSession);
            app->Create(0, jrtplib::RTPSession::ModeInterleaved, nullptr, nullptr);
            app->SetOpenFlags(openFlags);
            app->SetPayloadType(107);
            app->SetSink(nullptr, SinkLog::sink, &log);
        }
    }
    int feed(const Bytes &p) override
    {
        int n = static_cast<int>(p.size());
        return video ? video->DealRecvPacket(p.data(), n) : app->DealRecvPacket(p.data(), n);
    }
    std::unique_ptr<CH264RtpSession> video;
    std::unique_ptr<CAppRtpSession> app;
};

// The same arrangement for audio. The video session is told its clock rate of 8000 explicitly,
// while the audio session is left at its own setting.
struct AudioReceiver : Receiver
{
    AudioReceiver(bool onVideo, int streamType, int pt, int openFlags)
    {
        if (onVideo) {
            video.reset(new CH264RtpSession);
            video->SetStreamType(static_cast<uint8_t>(streamType));
            video->SetClockRate(8000);
            video->SetOpenFlags(openFlags);
            video->SetPayloadType(static_cast<uint8_t>(pt));
            video->SetSink(nullptr, SinkLog::sink, &log);
        } else {
            audio.reset(new CAudioRtpSession);
            audio->Create(0, jrtplib::RTPSession::ModeInterleaved, nullptr, nullptr);
            audio->SetStreamType(static_cast<uint8_t>(streamType));
            audio->SetOpenFlags(openFlags);
            audio->SetPayloadType(static_cast<uint8_t>(pt));
            audio->SetSink(nullptr, SinkLog::sink, &log);
        }
    }
    int feed(const Bytes &p) override
    {
        int n = static_cast<int>(p.size());
        return video ? video->DealRecvPacket(p.data(), n) : audio->DealRecvPacket(p.data(), n);
    }
    std::unique_ptr<CH264RtpSession> video;
    std::unique_ptr<CAudioRtpSession> audio;
};

// Repeatable test bytes: byte i is i * 7 + seed * 13, cut to eight bits, so seed 1 starts 13, 20,
// 27. Different seeds give neighbouring pieces different contents, which makes a swapped or
// repeated piece show up in a comparison.
Bytes pattern(size_t n, int seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed) * 13);
    return b;
}

// ---- application data

struct AppCase
{
    const char *name;
    bool onVideo;
    int openFlags;
    int loseIndex; // of the six packets (two frames of three), -1 none
    int csrc, padding;
    // Frames the sink must get; a lost piece costs the whole frame it belongs to.
    int expectFrames;
};

class AppTable : public ::testing::TestWithParam<AppCase>
{
};

TEST_P(AppTable, PacketsUpToTheMarkerAreOneFrame)
{
    const AppCase &c = GetParam();
    AppReceiver r(c.onVideo, c.openFlags);
    std::vector<Bytes> expected;
    uint16_t seq = 65534; // wraps inside the first frame
    int index = 0;
    for (int f = 0; f < 2; ++f) {
        Bytes whole;
        for (int piece = 0; piece < 3; ++piece) {
            // Pieces of 300, 400 and 500 bytes make a frame of 1200, and the seeds 0 to 5 differ
            // for all six pieces.
            Bytes data = pattern(static_cast<size_t>(300 + 100 * piece), f * 3 + piece);
            append(whole, data);
            RtpBuild b;
            b.pt = 107;
            b.seq = seq++;
            // On a 90 kHz clock 180000 is 2 s and 225000 is 2.5 s, the times checked below.
            b.ts = static_cast<uint32_t>(180000 + 45000 * f);
            b.marker = piece == 2;
            b.csrc = c.csrc;
            b.padding = c.padding;
            // A lost packet still uses up its sequence number and index, so the receiver sees a
            // real gap.
            if (index++ != c.loseIndex)
                r.feed(rtp_packet(b, data));
        }
        expected.push_back(whole);
    }
    ASSERT_EQ(static_cast<int>(r.log.frames.size()), c.expectFrames);
    for (const Frame &out : r.log.frames) {
        kuvo_frame_hdr h = header_of(out.data);
        EXPECT_EQ(out.code, 20);
        EXPECT_EQ(out.frameType, 32);
        EXPECT_EQ(h.start_code, KUVO_META_STARTCODE);
        EXPECT_EQ(h.frame_type, 32u);
        EXPECT_EQ(out.flags & 1, c.openFlags & 1);
        // With both frames delivered, frame_no counts from 1 and names the expected frame. With
        // one delivered it has to be the second, index 1, because the lost packet belongs to the
        // first.
        int which = c.expectFrames == 2 ? static_cast<int>(h.frame_no) - 1 : 1;
        EXPECT_EQ(h.time_sec, static_cast<uint32_t>(2 + which / 2));
        EXPECT_EQ(h.time_usec, which == 1 ? 500000u : 0u);
        EXPECT_EQ(h.timestamp, static_cast<uint32_t>(180000 + 45000 * which));
        // The payload starts behind the 36-byte header, and its size must equal the frame_len
        // written there.
        Bytes data(out.data.begin() + 36, out.data.end());
        EXPECT_EQ(h.frame_len, data.size());
        EXPECT_EQ(data, expected[static_cast<size_t>(which)]);
    }
}

// A loseIndex of 1 is the middle piece of the first frame. The second frame must still come out
// whole, which shows that the joiner recovers after a gap.
INSTANTIATE_TEST_SUITE_P(
    Frames, AppTable,
    ::testing::Values(AppCase{"app_session", false, 0, -1, 0, 0, 2},
                      AppCase{"app_session_owned_buffers", false, 1, -1, 0, 0, 2},
                      AppCase{"app_session_csrc_and_padding", false, 0, -1, 3, 5, 2},
                      AppCase{"app_session_lost_middle", false, 0, 1, 0, 0, 1},
                      AppCase{"video_session_metadata", true, 0, -1, 0, 0, 2},
                      AppCase{"video_session_lost_middle", true, 0, 1, 0, 0, 1},
                      AppCase{"video_session_csrc_and_padding", true, 1, -1, 1, 2, 2}),
    [](const ::testing::TestParamInfo<AppCase> &i) { return std::string(i.param.name); });

// The session expects type 107 and gets 96. The mismatch reaches the sink as an event of class 3
// with code 18, not as data.
TEST(AppSession, AnotherPayloadTypeReportsError18)
{
    AppReceiver r(false, 0);
    RtpBuild b;
    b.pt = 96;
    b.marker = true;
    r.feed(rtp_packet(b, pattern(10, 1)));
    ASSERT_EQ(r.log.frames.size(), 1u);
    EXPECT_EQ(r.log.frames[0].eventClass, 3);
    EXPECT_EQ(r.log.frames[0].code, 18);
}

// ---- G.711

struct AudioCase
{
    const char *name;
    bool onVideo;
    int streamType;
    int pt;
    std::vector<int> payloads; // bytes per packet
    int csrc, padding;
    bool extension;
    // Total payload bytes divided by 2560 (eight blocks of 320), rounded down.
    int expectBatches;
};

class AudioTable : public ::testing::TestWithParam<AudioCase>
{
};

// Packet sizes need not match the block size: bytes left over from one packet are continued by the
// next. Three packets of 1000 make 3000 bytes, so one batch of 2560 comes out and the other 440
// are not delivered.
TEST_P(AudioTable, BlocksOf320BecomeBatchesOfEightFrames)
{
    const AudioCase &c = GetParam();
    AudioReceiver r(c.onVideo, c.streamType, c.pt, 0);
    Bytes sent;
    uint16_t seq = 10;
    for (size_t i = 0; i < c.payloads.size(); ++i) {
        Bytes data = pattern(static_cast<size_t>(c.payloads[i]), static_cast<int>(i));
        // All payloads in order, without headers, to compare with the blocks cut from them.
        append(sent, data);
        RtpBuild b;
        b.pt = static_cast<uint8_t>(c.pt);
        b.seq = seq++;
        b.csrc = c.csrc;
        b.padding = c.padding;
        if (c.extension) {
            b.hasExt = true;
            b.extProfile = 0x1234;
            b.extData = Bytes(8, 0xEE);
        }
        r.feed(rtp_packet(b, data));
    }
    ASSERT_EQ(static_cast<int>(r.log.frames.size()), c.expectBatches);
    for (size_t k = 0; k < r.log.frames.size(); ++k) {
        const Frame &batch = r.log.frames[k];
        EXPECT_EQ(batch.code, c.streamType);
        EXPECT_EQ(batch.frameType, 8);
        // Eight frames of a 36-byte header and 320 data bytes: 8 * 356 = 2848.
        ASSERT_EQ(batch.data.size(), 2848u);
        for (int f = 0; f < 8; ++f) {
            Bytes one(batch.data.begin() + 356 * f, batch.data.begin() + 356 * (f + 1));
            kuvo_frame_hdr h = header_of(one);
            // Numbering runs on across batches and starts at 0, unlike the application frames.
            // Batch 1, frame 2 is number 10, with timestamp 3200 and time 0 s 400000 us.
            uint32_t n = static_cast<uint32_t>(k * 8 + static_cast<size_t>(f));
            EXPECT_EQ(h.start_code, KUVO_FRAME_STARTCODE);
            EXPECT_EQ(h.frame_type, 8u);
            EXPECT_EQ(h.frame_len, 320u);
            EXPECT_EQ(h.frame_no, n);
            EXPECT_EQ(h.timestamp, n * 320);
            EXPECT_EQ(h.time_sec, n * 320 / 8000);
            // One sample at 8000 Hz lasts 125 us, and G.711 uses one byte per sample, so a block
            // of 320 bytes is 40 ms.
            EXPECT_EQ(h.time_usec, (n * 320 % 8000) * 125);
            EXPECT_EQ(h.audio.audio_format, c.streamType == 3 ? 1 : 2);
            EXPECT_EQ(h.audio.sample_rate, 8);
            EXPECT_EQ(h.audio.bitwidth, 16);
            EXPECT_EQ(h.audio.channels, 1);
            Bytes data(one.begin() + 36, one.end());
            EXPECT_EQ(data, Bytes(sent.begin() + static_cast<long>(n * 320),
                                  sent.begin() + static_cast<long>(n * 320 + 320)));
        }
    }
}

// The largest_payload case sends 5728 bytes: two batches use 5120 and 608 stay behind. The
// csrc_extension_padding case fills exactly one batch with 2560 bytes, so a header or padding byte
// counted as audio would break the data comparison.
INSTANTIATE_TEST_SUITE_P(
    Batches, AudioTable,
    ::testing::Values(
        AudioCase{"one_packet_of_1000_fills_no_batch", false, 3, 8, {1000}, 0, 0, false, 0},
        AudioCase{"packets_of_1000_give_batches", false, 3, 8, {1000, 1000, 1000}, 0, 0, false, 1},
        AudioCase{"blocks_of_320", false, 4, 0, std::vector<int>(16, 320), 0, 0, false, 2},
        AudioCase{"payload_type_0_pcmu", false, 4, 0, std::vector<int>(8, 320), 0, 0, false, 1},
        AudioCase{"largest_payload", false, 4, 0, {2864, 2864}, 0, 0, false, 2},
        AudioCase{"csrc_extension_padding", false, 3, 8, {2560}, 2, 4, true, 1},
        AudioCase{"video_session_pcma", true, 3, 8, {640, 640, 640, 640}, 0, 0, false, 1},
        AudioCase{"video_session_pcmu_pt0_csrc", true, 4, 0, {2560}, 1, 0, true, 1}),
    [](const ::testing::TestParamInfo<AudioCase> &i) { return std::string(i.param.name); });

struct AudioRefusal
{
    const char *name;
    bool onVideo;
    int streamType;
    int payload;
    int expectFrames;
    // Header plus payload, such as 36 + 2864 = 2900; 0 where nothing is delivered.
    int expectLength;
};

class AudioLimits : public ::testing::TestWithParam<AudioRefusal>
{
};

// A whole payload of another audio type is one frame: up to 2864 bytes fit
// behind the 36-byte header.
TEST_P(AudioLimits, LargestPayloadsFitTheirBuffer)
{
    const AudioRefusal &c = GetParam();
    AudioReceiver r(c.onVideo, c.streamType, 97, 0);
    RtpBuild b;
    b.pt = 97;
    // 16000 ticks of an 8 kHz clock are the 2 s expected in the header.
    b.ts = 16000;
    Bytes data = pattern(static_cast<size_t>(c.payload), 3);
    r.feed(rtp_packet(b, data));
    ASSERT_EQ(static_cast<int>(r.log.frames.size()), c.expectFrames);
    // A refused payload leaves the log empty, so there is no frame to look at.
    if (c.expectFrames) {
        const Frame &f = r.log.frames[0];
        ASSERT_EQ(static_cast<int>(f.data.size()), c.expectLength);
        kuvo_frame_hdr h = header_of(f.data);
        EXPECT_EQ(h.frame_len, static_cast<uint32_t>(c.payload));
        EXPECT_EQ(h.time_sec, 2u);
        EXPECT_EQ(h.timestamp, 16000u);
        EXPECT_EQ(Bytes(f.data.begin() + 36, f.data.end()), data);
    }
}

// 2864 and 2865 stand on either side of the limit. The last case shows that the limit also holds
// for G.711, although its blocks are much smaller than the packet.
INSTANTIATE_TEST_SUITE_P(
    Limits, AudioLimits,
    ::testing::Values(AudioRefusal{"other_type_2864", false, 5, 2864, 1, 2900},
                      AudioRefusal{"other_type_2865_refused", false, 5, 2865, 0, 0},
                      AudioRefusal{"other_type_small", false, 5, 100, 1, 136},
                      AudioRefusal{"g711_2865_refused", false, 4, 2865, 0, 0}),
    [](const ::testing::TestParamInfo<AudioRefusal> &i) { return std::string(i.param.name); });

// Eight payloads of 320 bytes would fill a batch if they were accepted, so an empty log proves
// that they were refused and not merely held back. Unlike the application session, this one
// reports no event; the caller sees only -1.
TEST(AudioSession, AnotherPayloadTypeIsDroppedSilently)
{
    AudioReceiver r(false, 4, 0, 0);
    RtpBuild b;
    b.pt = 8;
    for (int i = 0; i < 8; ++i) {
        b.seq = static_cast<uint16_t>(i);
        EXPECT_EQ(r.feed(rtp_packet(b, pattern(320, i))), -1);
    }
    EXPECT_TRUE(r.log.frames.empty());
}

TEST(AudioSession, ReplayTimeComesFromTheExtension)
{
    AudioReceiver r(false, 3, 8, 1);
    RtpBuild b;
    b.pt = 8;
    b.hasExt = true;
    b.extProfile = 0xABAC;
    // NTP 2208988800 + 1000 s, half a second; then C/E/D, CSeq, two zeros
    uint32_t ntp = 2208988800u + 1000u;
    // Twelve bytes, or three words: the NTP seconds, a fraction of 0x80000000, which is half of
    // 2^32 and so 500000 us, and a last word of zeros. NTP counts from 1900 and Unix time from
    // 1970, 2208988800 s later, so 1000 s remain.
    b.extData = {uint8_t(ntp >> 24),
                 uint8_t(ntp >> 16),
                 uint8_t(ntp >> 8),
                 uint8_t(ntp),
                 0x80,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
    // 2560 bytes fill one batch at once, so a single packet is enough to see the time in its first
    // frame header.
    r.feed(rtp_packet(b, pattern(2560, 0)));
    ASSERT_EQ(r.log.frames.size(), 1u);
    EXPECT_EQ(r.log.frames[0].flags & 1, 1);
    kuvo_frame_hdr h = header_of(r.log.frames[0].data);
    EXPECT_EQ(h.time_sec, 1000u);
    EXPECT_EQ(h.time_usec, 500000u);
}

} // namespace
