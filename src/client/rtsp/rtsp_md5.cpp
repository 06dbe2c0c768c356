#include "rtsp_md5.h"

#include <cstring>
#include <openssl/evp.h>

void MD5Init(RtspMd5Context *ctx)
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    if (md && EVP_DigestInit_ex(md, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(md);
        md = nullptr;
    }
    ctx->impl = md;
}

void MD5Update(RtspMd5Context *ctx, const void *data, size_t len)
{
    if (ctx->impl && len > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(ctx->impl), data, len);
}

void MD5Final(unsigned char digest[16], RtspMd5Context *ctx)
{
    unsigned int n = 0;
    memset(digest, 0, 16);
    if (ctx->impl) {
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(ctx->impl), digest, &n);
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(ctx->impl));
    }
    ctx->impl = nullptr;
}
