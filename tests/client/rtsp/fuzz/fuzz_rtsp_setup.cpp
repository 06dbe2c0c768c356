// libFuzzer: SETUP replies against each transport, medium port and session
// state.
#include "client/rtsp/RtspMessage.h"
#include "client/rtsp/rtsp_defs.h"
#include "client/rtsp/rtsp_setup_reply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    SetupRequestState req;
    // Transport runs from 1 to 4, and the port is even, from 0 to 254: a second byte of 0x85 gives
    // port 10 and a stored session.
    req.transport = 1 + data[0] % 4;
    req.port = (data[1] & 0x7F) * 2;
    req.first_setup = data[0] & 0x80;
    if (data[1] & 0x80)
        req.stored_session = "12345678";
    // The status line is fixed, so the fuzzed bytes start at the headers.
    std::string text =
        "RTSP/1.0 200 OK\r\n" + std::string(reinterpret_cast<const char *>(data + 2), size - 2);
    RtspMessageList list = rtsp_split_stream(text.data(), text.size(), 0);
    for (auto &m : list) {
        SetupReply r;
        int reason = rtsp_parse_setup_reply(*m, req, &r);
        // An accepted reply must hold an even number and its successor: 4 and 5 pass, 5 and 6
        // trap.
        if (reason == 0 && (r.first < 0 || (r.first & 1) || r.second != r.first + 1))
            __builtin_trap();
    }
    return 0;
}
