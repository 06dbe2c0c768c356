#pragma once

// HTTP Digest computations of RFC 2617 section 5. Null strings count as empty.
typedef char HASHHEX[33];

// 16 bytes as 32 lower-case hexadecimal characters and a terminating 0.
void CvtHex(const unsigned char bin[16], HASHHEX hex);
// algorithm "md5-sess" hashes HA1 ":" nonce ":" cnonce once more.
void DigestCalcHA1(const char *alg, const char *user, const char *realm, const char *password,
                   const char *nonce, const char *cnonce, HASHHEX session_key);
// qop "auth-int" adds ":" hentity to HA2; a non-empty qop uses the long form.
void DigestCalcResponse(const HASHHEX ha1, const char *nonce, const char *nonce_count,
                        const char *cnonce, const char *qop, const char *method, const char *uri,
                        const HASHHEX hentity, HASHHEX response);
