/*
 * Converts between bytes and base64 text, and tests whether text consists of base64 characters.
 * Both converters return a malloc block that the caller owns, with a 0 added after the data. The
 * decoder gathers four 6-bit values into 24 bits and writes three bytes at a time.
 */
#include "rtsp_base64.h"

#include <cstdlib>
#include <cstring>

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int value_of(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

char *base64_encode(const unsigned char *data, size_t len)
{
    if (!data)
        len = 0;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    size_t outLen = (len + 2) / 3 * 4;
    char *out = static_cast<char *>(malloc(outLen + 1));
    if (!out)
        return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < len; i += 3) {
        unsigned v = static_cast<unsigned>(data[i]) << 16;
        if (i + 1 < len)
            v |= static_cast<unsigned>(data[i + 1]) << 8;
        if (i + 2 < len)
            v |= data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        // A missing input byte becomes '='. The single byte 0x4D gives the values 19 and 16, hence
        // "TQ==".
        out[o++] = i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    out[o] = 0;
    return out;
}

unsigned char *base64_decode(const char *text, size_t len, size_t *out_len)
{
    if (out_len)
        *out_len = 0;
    if (!text)
        len = 0;
    // Characters outside the alphabet are skipped, so the output never exceeds
    // 3 bytes per 4 input characters of the alphabet; the block is sized for
    // every input character being one.
    unsigned char *out = static_cast<unsigned char *>(malloc(len / 4 * 3 + 3 + 1));
    if (!out)
        return nullptr;
    size_t o = 0;
    unsigned acc = 0;
    int have = 0;
    // A zero byte ends the text even before len is reached.
    for (size_t i = 0; i < len && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=')
            break;
        int v = value_of(c);
        if (v < 0)
            continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        if (++have == 4) {
            out[o++] = static_cast<unsigned char>(acc >> 16);
            out[o++] = static_cast<unsigned char>(acc >> 8);
            out[o++] = static_cast<unsigned char>(acc);
            acc = 0;
            have = 0;
        }
    }
    // A group cut short by padding or the end: 2 characters give 1 byte,
    // 3 give 2; a single one carries no whole byte.
    if (have == 2) {
        // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 =
        // 1232, and 1232 >> 4 is 0x4D.
        out[o++] = static_cast<unsigned char>(acc >> 4);
    } else if (have == 3) {
        // Three characters hold 18 bits: two bytes and 2 filler bits.
        out[o++] = static_cast<unsigned char>(acc >> 10);
        out[o++] = static_cast<unsigned char>(acc >> 2);
    }
    out[o] = 0;
    if (out_len)
        *out_len = o;
    return out;
}

// Stricter than the decoder, which skips foreign characters such as line breaks; here they give 0.
// Empty text gives 1, null gives 0.
int base64_check(const char *text, size_t len)
{
    if (!text)
        return 0;
    for (size_t i = 0; i < len && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '=' && value_of(c) < 0)
            return 0;
    }
    return 1;
}
