#pragma once

#include <cstddef>

// base64 of RFC 4648 with '=' padding. Results are heap blocks (rtsp_free).

// 4 x ceil(len / 3) characters and a terminating 0; "" for a null input.
char *base64_encode(const unsigned char *data, size_t len);
// Skips characters outside the alphabet; *out_len gets the decoded length.
// The block is zero-terminated. Null only when memory runs out.
unsigned char *base64_decode(const char *text, size_t len, size_t *out_len);
// 1 when the first len characters (at most the text's length) are all of the
// alphabet or '=', else 0.
int base64_check(const char *text, size_t len);
