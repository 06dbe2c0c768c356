/*
 * Computes the hashes of HTTP Digest authentication as lower-case hex text. DigestCalcHA1 turns
 * the credentials into a session key, which DigestCalcResponse then combines with the nonce and a
 * hash of method and URI. A null string adds nothing to the hash, but the colons around it are
 * still hashed.
 */
#include "rtsp_digest.h"

#include "rtsp_md5.h"

#include <cstring>
#include <strings.h>

static void update(RtspMd5Context *ctx, const char *s)
{
    if (s)
        MD5Update(ctx, s, strlen(s));
}

void CvtHex(const unsigned char bin[16], HASHHEX hex)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        hex[i * 2] = digits[bin[i] >> 4];
        hex[i * 2 + 1] = digits[bin[i] & 15];
    }
    hex[32] = 0;
}

void DigestCalcHA1(const char *alg, const char *user, const char *realm, const char *password,
                   const char *nonce, const char *cnonce, HASHHEX session_key)
{
    unsigned char ha1[16];
    RtspMd5Context ctx;
    MD5Init(&ctx);
    update(&ctx, user);
    update(&ctx, ":");
    update(&ctx, realm);
    update(&ctx, ":");
    update(&ctx, password);
    MD5Final(ha1, &ctx);
    if (alg && strcasecmp(alg, "md5-sess") == 0) {
        HASHHEX hex;
        CvtHex(ha1, hex);
        // MD5Final has released the context, so it must be initialised again before reuse.
        MD5Init(&ctx);
        // The hex text is hashed, not the 16 raw bytes, and without its terminating 0.
        MD5Update(&ctx, hex, 32);
        update(&ctx, ":");
        update(&ctx, nonce);
        update(&ctx, ":");
        update(&ctx, cnonce);
        MD5Final(ha1, &ctx);
    }
    CvtHex(ha1, session_key);
}

void DigestCalcResponse(const HASHHEX ha1, const char *nonce, const char *nonce_count,
                        const char *cnonce, const char *qop, const char *method, const char *uri,
                        const HASHHEX hentity, HASHHEX response)
{
    unsigned char bin[16];
    HASHHEX ha2;
    RtspMd5Context ctx;
    MD5Init(&ctx);
    update(&ctx, method);
    update(&ctx, ":");
    update(&ctx, uri);
    if (qop && strcasecmp(qop, "auth-int") == 0) {
        update(&ctx, ":");
        if (hentity)
            MD5Update(&ctx, hentity, 32);
    }
    MD5Final(bin, &ctx);
    CvtHex(bin, ha2);

    MD5Init(&ctx);
    MD5Update(&ctx, ha1, 32);
    update(&ctx, ":");
    update(&ctx, nonce);
    update(&ctx, ":");
    // Without qop the hashed text is HA1:nonce:HA2; with it, HA1:nonce:nonce_count:cnonce:qop:HA2.
    // The qop text is hashed as passed, although its comparison above ignores case.
    if (qop && *qop) {
        update(&ctx, nonce_count);
        update(&ctx, ":");
        update(&ctx, cnonce);
        update(&ctx, ":");
        update(&ctx, qop);
        update(&ctx, ":");
    }
    MD5Update(&ctx, ha2, 32);
    MD5Final(bin, &ctx);
    CvtHex(bin, response);
}
