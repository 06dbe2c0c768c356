// libFuzzer target: the rtp:// address reader on any text.
#include "client/rtsp/rtp_url.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    RtpUrlOptions o;
    if (parse_rtp_url(text.c_str(), &o) == 0) {
        // Every list stays inside its streams.
        if (o.stream_count < 0 || o.stream_count > kRtpMaxStreams)
            __builtin_trap();
        if (o.remote_port < 0 || o.remote_port > 65535 || o.bind_port > 65535)
            __builtin_trap();
    }
    return 0;
}
