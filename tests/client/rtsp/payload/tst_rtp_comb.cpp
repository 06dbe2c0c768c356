// KuvoComb: pieces of recorder frames, flagged first/last in the 0xC4DB
// header extension, come out joined and byte-identical.
#include "payload_fixture.h"

#include "client/rtsp/CH264RtpSession.h"

#include <gtest/gtest.h>

namespace {

// Recorder frames: 36-byte header + Annex B access unit of a clip.
std::vector<Bytes> recorder_frames(int count)
{
    // A short clip gives fewer frames than asked for, so the caller checks the count.
    std::vector<AccessUnit> aus = load_clip("ch2_main.h264", false);
    std::vector<Bytes> out;
    for (int i = 0; i < count && i < static_cast<int>(aus.size()); ++i) {
        kuvo_frame_hdr h{};
        h.start_code = KUVO_FRAME_STARTCODE;
        h.frame_type = i == 0 ? 1 : 9;
        h.frame_no = static_cast<uint32_t>(i + 1);
        h.codec_id = 8;
        // 3600 ticks of a 90 kHz clock are 40 ms, or 25 frames a second.
        h.timestamp = static_cast<uint32_t>(3600 * i);
        out.push_back(frame_bytes(h, aus[static_cast<size_t>(i)].annexB()));
    }
    return out;
}

struct CombCase
{
    const char *name;
    int pieceSize;
    bool withExtension;
    int loseIndex; // packet index dropped, -1 none
    int csrc, padding;
    int openFlags;
    int expectFrames; // of 3 frames
    // The two bytes differ, so a swapped byte order would give 0x0701 and fail.
    int channel = 0x0107;
};

class CombTable : public ::testing::TestWithParam<CombCase>
{
};

// Each frame is cut into pieces with its 36-byte header treated as ordinary data, so the session
// has to return the header as well as the video unchanged.
TEST_P(CombTable, JoinedPiecesAreTheRecorderFrames)
{
    const CombCase &c = GetParam();
    std::vector<Bytes> frames = recorder_frames(3);
    ASSERT_EQ(frames.size(), 3u);
    CH264RtpSession s;
    SinkLog log;
    s.SetStreamType(8);
    s.SetOpenFlags(c.openFlags);
    s.SetPayloadType(110);
    s.SetSink(nullptr, SinkLog::sink, &log);
    uint16_t seq = 500;
    int packetIndex = 0;
    std::vector<int> droppedFrames;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Bytes &fr = frames[f];
        for (size_t off = 0; off < fr.size(); off += static_cast<size_t>(c.pieceSize)) {
            // The last piece takes what is left: a frame of 3000 bytes in pieces of 1400 gives
            // 1400, 1400 and 200.
            size_t n = std::min(fr.size() - off, static_cast<size_t>(c.pieceSize));
            RtpBuild b;
            b.pt = 110;
            b.seq = seq++;
            b.csrc = c.csrc;
            b.padding = c.padding;
            if (c.withExtension) {
                b.hasExt = true;
                b.extProfile = 0xC4DB;
                // 0x40 marks the first piece and 0x80 the last. A frame that fits in one piece
                // carries both, 0xC0, and a middle piece carries 0.
                uint8_t flags =
                    static_cast<uint8_t>((off == 0 ? 0x40 : 0) | (off + n == fr.size() ? 0x80 : 0));
                // Sixteen bytes, or four extension words: the flags, the stream number 1, the
                // channel with its low byte first (0x0107 goes out as 07 01), and zeros.
                b.extData = {flags,
                             1,
                             static_cast<uint8_t>(c.channel),
                             static_cast<uint8_t>(c.channel >> 8),
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0};
            }
            Bytes pkt = rtp_packet(b, Bytes(fr.begin() + static_cast<long>(off),
                                            fr.begin() + static_cast<long>(off + n)));
            // The sequence number was already used, so the session sees a gap. The frame is noted
            // so that the comparison below can pass over it.
            if (packetIndex++ == c.loseIndex) {
                droppedFrames.push_back(static_cast<int>(f));
                continue;
            }
            s.DealRecvPacket(pkt.data(), static_cast<int>(pkt.size()));
        }
    }
    ASSERT_EQ(static_cast<int>(log.frames.size()), c.expectFrames);
    size_t next = 0;
    for (const Frame &out : log.frames) {
        // Moves next past frames that lost a piece, so each delivered frame is compared with the
        // one it came from. With frame 0 dropped, the first delivery is compared with frame 1.
        while (std::find(droppedFrames.begin(), droppedFrames.end(), static_cast<int>(next)) !=
               droppedFrames.end())
            ++next;
        ASSERT_LT(next, frames.size());
        EXPECT_EQ(out.code, 8);
        EXPECT_EQ(out.frameType, 33);
        // the channel (little-endian in the extension), stream 1, ownership bit
        uint32_t info = static_cast<uint32_t>(c.channel) << 16 | 1u << 8 |
                        static_cast<uint32_t>(c.openFlags & 1);
        // Compared as unsigned because a channel such as 0xA107 sets the top bit: with stream 1
        // and ownership 1 the value is 0xA1070101.
        EXPECT_EQ(static_cast<uint32_t>(out.flags), info);
        EXPECT_EQ(out.data, frames[next]) << "frame " << next;
        ++next;
    }
}

// The first case uses pieces of 1 MiB so that a whole frame fits in one. Both lost pieces belong
// to the first frame, and the two later frames must still arrive. Without the extension nothing
// marks a first or last piece, so no frame is expected.
INSTANTIATE_TEST_SUITE_P(
    Pieces, CombTable,
    ::testing::Values(CombCase{"one_piece_each", 1 << 20, true, -1, 0, 0, 0, 3},
                      CombCase{"pieces_of_1400", 1400, true, -1, 0, 0, 0, 3},
                      CombCase{"pieces_of_7000_with_csrc_and_padding", 7000, true, -1, 2, 3, 0, 3},
                      CombCase{"receiver_owns_buffers", 1000, true, -1, 0, 0, 1, 3},
                      CombCase{"lost_middle_piece_drops_its_frame", 1400, true, 1, 0, 0, 0, 2},
                      CombCase{"lost_first_piece_drops_its_frame", 1400, true, 0, 0, 0, 0, 2},
                      CombCase{"no_extension_is_never_delivered", 1400, false, -1, 0, 0, 0, 0},
                      CombCase{"channel_in_the_top_bit", 1400, true, -1, 0, 0, 1, 3, 0xA107}),
    [](const ::testing::TestParamInfo<CombCase> &i) { return std::string(i.param.name); });

} // namespace
