#pragma once

#include <cstddef>

// MD5 (RFC 1321) behind the three classic names.
struct RtspMd5Context
{
    void *impl = nullptr;
};

void MD5Init(RtspMd5Context *ctx);
void MD5Update(RtspMd5Context *ctx, const void *data, size_t len);
// Writes the 16-byte digest and clears the context.
void MD5Final(unsigned char digest[16], RtspMd5Context *ctx);
