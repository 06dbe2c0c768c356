// The talk session's receive path: only whole, well-formed G.711 frames of
// an audio batch reach the sound output.
#include <client/common/kuvo_frame_hdr.h>
#include <client/rtsp/Kuvo_RTSPClient.h>
#include <client/rtsp/rtsp_talking.h>
#include <client/rtsp/talk_audio_frames.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The payload is 320 bytes whatever len says, so a row can make the header disagree with the bytes
// that follow it: len 400 claims 80 bytes more than the frame has, len 160 only half of them.
std::vector<unsigned char> audio_frame(uint32_t no, uint32_t type = KUVO_FRAME_AUDIO,
                                       uint32_t len = 320, uint32_t start = KUVO_FRAME_STARTCODE)
{
    std::vector<unsigned char> f(KUVO_FRAME_HDR_SIZE + 320, 0);
    kuvo_frame_hdr h{};
    h.start_code = start;
    h.frame_type = type;
    h.frame_no = no;
    h.frame_len = len;
    h.audio.audio_format = KUVO_AUDIO_G711U;
    h.audio.sample_rate = 8;
    h.audio.bitwidth = 16;
    h.audio.channels = 1;
    std::memcpy(f.data(), &h, sizeof h);
    // Bytes depend on both the frame number and the offset, so neighbouring frames differ in
    // content.
    for (size_t i = KUVO_FRAME_HDR_SIZE; i < f.size(); ++i)
        f[i] = uint8_t(no * 31 + i);
    return f;
}

// One buffer as the session would deliver it: kind goes to the parser beside the bytes, and played
// is how many frames must come out.
struct receive_row
{
    const char *name;
    int kind;
    std::vector<unsigned char> buffer;
    int played;
};

// Makes a failing row print as its name instead of a dump of its bytes.
void PrintTo(const receive_row &row, std::ostream *os)
{
    *os << row.name;
}

std::vector<unsigned char> frames(int n)
{
    std::vector<unsigned char> out;
    for (int i = 0; i < n; ++i) {
        const std::vector<unsigned char> f = audio_frame(uint32_t(i));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::vector<unsigned char> cut(std::vector<unsigned char> b, size_t n)
{
    b.resize(n);
    return b;
}

std::vector<unsigned char> with(std::vector<unsigned char> a, const std::vector<unsigned char> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<unsigned char> video_frame()
{
    std::vector<unsigned char> f(KUVO_FRAME_HDR_SIZE + 1000, 0x41);
    kuvo_frame_hdr h{};
    h.start_code = KUVO_FRAME_STARTCODE;
    h.frame_type = KUVO_FRAME_I;
    h.frame_len = 1000;
    h.width = 1920;
    h.height = 1080;
    h.codec_id = KUVO_CODEC_H264;
    std::memcpy(f.data(), &h, sizeof h);
    return f;
}

std::vector<unsigned char> event_record()
{
    std::vector<unsigned char> e(sizeof(RtspEvent), 0);
    RtspEvent ev{};
    ev.code = RTSP_EVENT_CONNECTED;
    std::memcpy(e.data(), &ev, sizeof ev);
    return e;
}

// Reading ends at the first frame that fails a check, with no search for a later good one:
// BadStartCode has a whole valid frame second and still expects 0. Frames before the bad one
// count, so SecondFrameLongerThanABlock expects 1, as does SevenHundredBytes, where the cut falls
// inside the second frame.
const std::vector<receive_row> kRows = {
    {"EightFrames", 3, frames(8), 8},
    {"SevenHundredBytes", 3, cut(frames(2), 700), 1},
    {"VideoFrame", 2, video_frame(), 0},
    {"VideoFrameInAnAudioBatch", 3, cut(with(video_frame(), frames(1)), 712), 0},
    {"BadStartCode", 3, with(audio_frame(0, 8, 320, 0xAB010001u), frames(1)), 0},
    {"VideoTypeWithAudioLength", 3, audio_frame(0, KUVO_FRAME_P), 0},
    {"SecondFrameLongerThanABlock", 3, with(frames(1), audio_frame(1, 8, 400)), 1},
    {"ShortFrameLength", 3, audio_frame(0, 8, 160), 0},
    {"EventRecord", 0, event_record(), 0},
    {"Empty", 3, {}, 0},
};

// The sink is a plain function with no context argument, so its results live in globals.
std::atomic<int> g_played{0};
std::atomic<uint32_t> g_last_no{0};

void count_frame(const kuvo_frame_hdr *frame)
{
    g_last_no = frame->frame_no;
    ++g_played;
}

class TalkReceive : public ::testing::TestWithParam<receive_row>
{
protected:
    void SetUp() override
    {
        // Zeroed before the sink is installed, so each row counts from 0.
        g_played = 0;
        rtsp_talking::set_audio_sink(&count_frame);
    }
    // The sink is shared by the whole class and would otherwise outlive this test.
    void TearDown() override { rtsp_talking::set_audio_sink(nullptr); }
};

TEST_P(TalkReceive, PlaysOnlyWholeAudioFrames)
{
    const receive_row &row = GetParam();
    std::vector<const kuvo_frame_hdr *> seen;
    // A static can be used in the lambda without a capture; it is pointed at the new local vector
    // on every run.
    static std::vector<const kuvo_frame_hdr *> *out;
    out = &seen;
    const int n = talk_audio_frames(row.kind, row.buffer.data(), int(row.buffer.size()),
                                    [](const kuvo_frame_hdr *f) { out->push_back(f); });
    EXPECT_EQ(n, row.played);
    ASSERT_EQ(int(seen.size()), row.played);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Frames are handed out as pointers into the caller's buffer, not copies: frame 1 must
        // start exactly one header plus 320 bytes in.
        EXPECT_EQ(reinterpret_cast<const unsigned char *>(seen[i]),
                  row.buffer.data() + i * (KUVO_FRAME_HDR_SIZE + 320));
        EXPECT_EQ(seen[i]->frame_no, uint32_t(i));
    }
}

TEST_P(TalkReceive, SessionCallbackHandsTheSameFramesToTheSoundOutput)
{
    const receive_row &row = GetParam();
    // The callback takes a writable pointer, so it gets a copy to compare with the row afterwards.
    std::vector<unsigned char> copy = row.buffer;
    rtsp_talking *talk = rtsp_talking::instance();
    EXPECT_EQ(
        rtsp_talking::rtsp_frame_callback(0x100, row.kind, 0, copy.data(), int(copy.size()), talk),
        0);
    // Read right after the call returns, so the frames must reach the sink within the callback
    // itself.
    EXPECT_EQ(g_played.load(), row.played);
    // The library's buffer is only read.
    EXPECT_EQ(copy, row.buffer);
}

// Row names become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Buffers, TalkReceive, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
