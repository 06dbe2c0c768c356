/*
 * Computes MD5 over data that arrives in pieces of any length. MD5Init allocates the state,
 * MD5Update feeds it through a 64-byte block buffer, and MD5Final pads, writes the digest and
 * frees the state. Each MD5Init therefore needs one MD5Final, or the state leaks. If the
 * allocation fails, updates do nothing and the digest is sixteen zero bytes.
 */
#include "rtsp_md5.h"

#include <cstdint>
#include <cstring>
#include <new>

// Our own MD5 rather than libcrypto's: the digest is all the library needs
// of it, and linking libcrypto would map it into every client at start-up.

namespace {

struct Md5State
{
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t bytes = 0; // message length so far
    unsigned char block[64];
    size_t used = 0; // bytes waiting in block
};

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must be 1 to 31, since a shift by 32 would be undefined; the table above holds 4 to 23.
uint32_t rotate_left(uint32_t x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

// Mixes the 64 bytes at p into h. The words are assembled byte by byte as little-endian, so
// neither alignment nor the machine's byte order matters.
void transform(uint32_t h[4], const unsigned char *p)
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each group of 16 steps has its own mixing function and order of message words: step 16
        // takes word 1, step 32 word (96 + 5) % 16 = 5, step 48 word 0.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + rotate_left(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

void update(Md5State *s, const unsigned char *p, size_t len)
{
    s->bytes += len;
    // Bytes left from an earlier call go first. If they still don't fill the block, they wait for
    // the next call.
    if (s->used > 0) {
        const size_t take = len < 64 - s->used ? len : 64 - s->used;
        memcpy(s->block + s->used, p, take);
        s->used += take;
        p += take;
        len -= take;
        if (s->used < 64)
            return;
        transform(s->h, s->block);
        s->used = 0;
    }
    for (; len >= 64; p += 64, len -= 64)
        transform(s->h, p);
    // Fewer than 64 bytes remain here, so at least one byte of the block is free between calls.
    memcpy(s->block, p, len);
    s->used = len;
}

} // namespace

void MD5Init(RtspMd5Context *ctx)
{
    ctx->impl = new (std::nothrow) Md5State;
}

void MD5Update(RtspMd5Context *ctx, const void *data, size_t len)
{
    if (ctx->impl && len > 0)
        update(static_cast<Md5State *>(ctx->impl), static_cast<const unsigned char *>(data), len);
}

void MD5Final(unsigned char digest[16], RtspMd5Context *ctx)
{
    memset(digest, 0, 16);
    auto *s = static_cast<Md5State *>(ctx->impl);
    ctx->impl = nullptr;
    if (!s)
        return;
    // Must be taken before the padding goes through update, which adds to bytes.
    const uint64_t bits = s->bytes * 8;
    // A one bit, zeros up to 56 bytes into a block, the length in bits.
    unsigned char pad[72] = {0x80};
    // With 3 bytes waiting, 53 of padding and 8 of length fill one block; with 60 waiting, 60 and
    // 8 fill two. The largest case, 64 + 8, is exactly the size of pad.
    const size_t pad_len = s->used < 56 ? 56 - s->used : 120 - s->used;
    // MD5 stores the length low byte first, and the digest words below likewise.
    for (int i = 0; i < 8; ++i)
        pad[pad_len + size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
    update(s, pad, pad_len + 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(s->h[i] >> (8 * j));
    delete s;
}
