// libFuzzer: the connection's bytes through the cutter, each reply cut into
// tokens and read as DESCRIBE (SDP), SETUP and 401 replies.
#include "client/rtsp/RtspMessage.h"
#include "client/rtsp/RtspStreamCutter.h"
#include "client/rtsp/rtsp_auth_challenge.h"
#include "client/rtsp/rtsp_defs.h"
#include "client/rtsp/rtsp_sdp.h"
#include "client/rtsp/rtsp_setup_reply.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads every message as all three reply kinds, whatever its status. The SDP, request state and
// reply are fresh for each transport, so nothing carries over from one reading to the next.
static void read_reply(const std::string &text)
{
    RtspMessageList list = rtsp_split_stream(text.data(), text.size(), 0);
    for (auto &m : list) {
        m->StatusCode();
        m->CSeq();
        for (int transport : {RTSP_TRANSPORT_UDP, RTSP_TRANSPORT_MULTICAST, RTSP_TRANSPORT_TCP}) {
            SdpInfo sdp;
            rtsp_parse_sdp(*m, transport, 3, &sdp);
            SetupRequestState req;
            req.transport = transport;
            SetupReply r;
            rtsp_parse_setup_reply(*m, req, &r);
        }
        AuthChallenge c;
        rtsp_parse_challenge(*m, &c);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the piece size the bytes arrive in.
    if (size < 1)
        return 0;
    // A first byte of 5 gives pieces of 6 bytes, and 63 gives 64. From 128 on, everything arrives
    // in one piece.
    size_t step = 1 + data[0] % 64;
    if (data[0] >= 128)
        step = size;
    ++data;
    --size;
    RtspStreamCutter cutter;
    std::vector<uint8_t> buf;
    size_t pos = 0;
    // Goes on after the input is used up, as the buffer may still hold several items and each
    // round cuts only one. The cap on rounds ends the run if the cutter stops consuming.
    for (int rounds = 0; rounds < 100000 && (pos < size || !buf.empty()); ++rounds) {
        size_t take = size - pos < step ? size - pos : step;
        buf.insert(buf.end(), data + pos, data + pos + take);
        pos += take;
        size_t used = 0;
        auto item = cutter.Cut(buf.data(), buf.size(), &used);
        // Checked before the erase below, which would run past the end of the buffer with a larger
        // count.
        if (used > buf.size())
            __builtin_trap();
        if (item == RtspStreamCutter::Item::Reply)
            read_reply(cutter.Message());
        else if (item == RtspStreamCutter::Item::Packet && cutter.PacketLength() > 65535)
            __builtin_trap();
        else if (item == RtspStreamCutter::Item::TooLong)
            cutter.Reset();
        // What the cutter did not use stays at the front, and the next piece is appended behind
        // it.
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(used));
        // With no input left, an incomplete item can never be completed.
        if (pos >= size && item == RtspStreamCutter::Item::NeedMore)
            break;
    }
    // The same bytes as one plain SDP body.
    std::string text(reinterpret_cast<const char *>(data), size);
    RtspMessageList body = rtsp_split_stream(text.data(), text.size(), 1);
    (void)body;
    return 0;
}
