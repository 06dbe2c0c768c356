// Separating replies from interleaved packets on the RTSP connection.
#include "client/rtsp/RtspStreamCutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds RTSP byte streams, runs them through RtspStreamCutter in pieces of several sizes and
// compares what comes out with a table. packet() and reply() make the wire bytes, and the table
// joins them into streams. cut() plays the receiving side: it keeps the unread bytes, calls one
// cutter until it asks for more, and turns the items into short strings. Those strings carry byte
// counts, so a reply cut too short or too long shows up as a plain mismatch.
std::string packet(int channel, size_t n)
{
    // The length goes out as two bytes, high byte first: 100 becomes 00 64 and 65535 becomes FF
    // FF, the largest value the field can hold.
    std::string p = {'$', static_cast<char>(channel), static_cast<char>(n >> 8),
                     static_cast<char>(n & 0xFF)};
    // The payload depends on the index alone, so cut() can rebuild the expected bytes from the
    // length. Byte 188 is 188 * 7 = 1316, which is 0x24 or '$' in its low eight bits, so longer
    // packets also carry the packet marker inside their payload.
    for (size_t i = 0; i < n; ++i)
        p.push_back(static_cast<char>(i * 7));
    return p;
}

std::string reply(int cseq, const std::string &extra = "", const std::string &body = "")
{
    std::string r = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra;
    if (!body.empty())
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Feeds the stream in pieces of `step` bytes the way the client's receive
// buffer does (untaken bytes stay in front of the next piece) and names each
// item: "R<cseq>:<bytes>" for a reply, "P<channel>:<length>" for a packet
// whose payload matched, "TooLong".
std::vector<std::string> cut(const std::string &stream, size_t step)
{
    RtspStreamCutter cutter;
    std::vector<std::string> items;
    std::string buf;
    size_t pos = 0;
    while (pos < stream.size() || !buf.empty()) {
        size_t take = std::min(step, stream.size() - pos);
        buf.append(stream, pos, take);
        pos += take;
        bool progressed = false;
        for (;;) {
            // Set to zero before each call, because the erase and the progress check below rely on
            // it.
            size_t used = 0;
            auto item =
                cutter.Cut(reinterpret_cast<const uint8_t *>(buf.data()), buf.size(), &used);
            if (item == RtspStreamCutter::Item::Packet) {
                // Copied before buf is trimmed, so the check holds even if the pointer leads into
                // buf.
                std::string payload(reinterpret_cast<const char *>(cutter.PacketData()),
                                    cutter.PacketLength());
                // substr(4) drops the marker, the channel and the two length bytes, leaving the
                // pattern alone.
                bool same =
                    payload == packet(cutter.PacketChannel(), cutter.PacketLength()).substr(4);
                items.push_back("P" + std::to_string(cutter.PacketChannel()) + ":" +
                                std::to_string(cutter.PacketLength()) + (same ? "" : "!corrupt"));
            } else if (item == RtspStreamCutter::Item::Reply) {
                // The size counts header and body together. The number is what stands between
                // "CSeq: " and the line end, and a message without that header is named "R?".
                const std::string &m = cutter.Message();
                size_t c = m.find("CSeq: ");
                items.push_back("R" +
                                (c == std::string::npos
                                     ? std::string("?")
                                     : m.substr(c + 6, m.find("\r\n", c) - c - 6)) +
                                ":" + std::to_string(m.size()));
            } else if (item == RtspStreamCutter::Item::TooLong) {
                items.push_back("TooLong");
                return items;
            }
            // Done for NeedMore too, so bytes the cutter passes over without an item, such as a
            // skipped request, also leave the buffer.
            buf.erase(0, used);
            if (used)
                progressed = true;
            if (item == RtspStreamCutter::Item::NeedMore)
                break;
        }
        // With the input used up, a round that takes nothing can't be followed by a better one.
        // Without this exit the 30 bytes of PartialPacketWaits would keep the loop running for
        // good.
        if (pos >= stream.size() && !progressed)
            break;
    }
    return items;
}

struct CutCase
{
    const char *name;
    std::string stream;
    std::vector<std::string> items;
};

class RtspCutter : public testing::TestWithParam<CutCase>
{
};

TEST_P(RtspCutter, SeparatesRepliesAndPacketsWhateverThePieces)
{
    const CutCase &c = GetParam();
    // A piece of 3 bytes is shorter than the four-byte packet header, so headers get split as well
    // as payloads.
    for (size_t step : {c.stream.size(), size_t(1), size_t(3), size_t(1000)}) {
        SCOPED_TRACE("piece " + std::to_string(step));
        EXPECT_EQ(cut(c.stream, step), c.items);
    }
}

std::string r1 = reply(1);
std::string r2body = reply(2, "", "v=0\r\n$ inside a body\r\nRTSP/1.0 200 OK\r\n");
std::string rDollar = reply(3, "X-Note: $12 is text\r\n$Weird: header\r\n");
// Looks like a whole reply on purpose: a cutter that skipped only the header of serverRequest
// would report an extra R5.
std::string requestBody = "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n";
std::string serverRequest = "SET_PARAMETER rtsp://cam/x RTSP/1.0\r\nCSeq: 9\r\nContent-Length: " +
                            std::to_string(requestBody.size()) + "\r\n\r\n" + requestBody;
std::string serverRequestNoBody = "OPTIONS * RTSP/1.0\r\nCSeq: 10\r\n\r\n";
std::string bigReply = reply(4, "", std::string(60000, 'x'));

// The strings above are initialised first because they are defined first in the same file, so
// their sizes can be used here. TwoReplies uses r1.size() twice since both CSeq values have one
// digit. BodyBeyond64KiB sends no body at all, so TooLong has to come from the announced length.
const CutCase kCuts[] = {
    {"TwoReplies",
     r1 + reply(2),
     {"R1:" + std::to_string(r1.size()), "R2:" + std::to_string(r1.size())}},
    {"BodyWithDollarAndRtspText", r2body, {"R2:" + std::to_string(r2body.size())}},
    {"DollarInsideAHeaderIsText", rDollar, {"R3:" + std::to_string(rDollar.size())}},
    {"PacketsBetweenReplies",
     packet(0, 100) + r1 + packet(1, 5) + packet(2, 1),
     {"P0:100", "R1:" + std::to_string(r1.size()), "P1:5", "P2:1"}},
    {"FullSizePacket", packet(0, 65535) + r1, {"P0:65535", "R1:" + std::to_string(r1.size())}},
    {"EmptyPacketDropped", packet(3, 0) + r1, {"R1:" + std::to_string(r1.size())}},
    {"ServerRequestSkippedWhole",
     serverRequest + serverRequestNoBody + r1,
     {"R1:" + std::to_string(r1.size())}},
    {"LineEndsBetweenMessages", "\r\n\r\n" + r1 + "\r\n", {"R1:" + std::to_string(r1.size())}},
    {"ReplyWellBeyond2048Bytes", bigReply, {"R4:" + std::to_string(bigReply.size())}},
    {"HeaderBeyond64KiB", "RTSP/1.0 200 OK\r\nX: " + std::string(70000, 'a'), {"TooLong"}},
    {"BodyBeyond64KiB", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 70000\r\n\r\n", {"TooLong"}},
    {"PartialPacketWaits", packet(0, 40).substr(0, 30), {}},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspCutter, testing::ValuesIn(kCuts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
