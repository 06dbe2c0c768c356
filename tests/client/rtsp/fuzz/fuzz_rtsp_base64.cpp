// libFuzzer: base64 decoding of any text stays within its block and
// round-trips what it decoded.
#include "client/rtsp/rtsp_base64.h"
#include "client/rtsp/rtsp_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so reading past the input shows.
    char *text = static_cast<char *>(malloc(size ? size : 1));
    memcpy(text, data, size);
    size_t n = 0;
    unsigned char *d = base64_decode(text, size, &n);
    base64_check(text, size);
    if (d) {
        char *e = base64_encode(d, n);
        size_t m = 0;
        unsigned char *back = e ? base64_decode(e, strlen(e), &m) : nullptr;
        if (back && (m != n || memcmp(back, d, n) != 0))
            __builtin_trap();
        rtsp_free(back);
        rtsp_free(e);
    }
    rtsp_free(d);
    free(text);
    return 0;
}
