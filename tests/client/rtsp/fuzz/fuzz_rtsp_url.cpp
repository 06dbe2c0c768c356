// libFuzzer: URL parsing and the request URL made from it.
#include "client/rtsp/RtspUrl.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    RtspUrl url;
    if (parse_rtsp_url(text.c_str(), &url) == 0 && !url.host)
        __builtin_trap();
    rtsp_url_clear(&url);
    std::string request = rtsp_request_url(text.c_str());
    if (request.size() > text.size())
        __builtin_trap();
    return 0;
}
