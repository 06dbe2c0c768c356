// URL reading, base64, MD5 and the Digest computations.
#include "client/rtsp/RtspUrl.h"
#include "client/rtsp/rtsp_base64.h"
#include "client/rtsp/rtsp_digest.h"
#include "client/rtsp/rtsp_md5.h"
#include "client/rtsp/rtsp_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string str(const char *s)
{
    return s ? s : "(null)";
}

struct UrlCase
{
    const char *name;
    const char *url;
    int result;
    const char *scheme = nullptr, *user = nullptr, *password = nullptr, *host = nullptr,
               *port = nullptr, *path = nullptr;
};

class RtspUrlParse : public testing::TestWithParam<UrlCase>
{
};

TEST_P(RtspUrlParse, GivesItsParts)
{
    const UrlCase &c = GetParam();
    RtspUrl u;
    ASSERT_EQ(parse_rtsp_url(c.url, &u), c.result);
    if (c.result == 0) {
        EXPECT_EQ(str(u.scheme), str(c.scheme));
        EXPECT_EQ(str(u.user), str(c.user));
        EXPECT_EQ(str(u.password), str(c.password));
        EXPECT_EQ(str(u.host), str(c.host));
        EXPECT_EQ(str(u.port), str(c.port));
        EXPECT_EQ(str(u.path), str(c.path));
    }
    rtsp_url_clear(&u);
}

const UrlCase kUrls[] = {
    {"Plain", "rtsp://cam/stream", 0, "rtsp", nullptr, nullptr, "cam", "554", "/stream"},
    {"Port", "rtsp://10.0.0.1:8554/a/b", 0, "rtsp", nullptr, nullptr, "10.0.0.1", "8554", "/a/b"},
    {"PortZero", "rtsp://10.0.0.1:0/x", 0, "rtsp", nullptr, nullptr, "10.0.0.1", "0", "/x"},
    {"NoPath", "rtsp://cam", 0, "rtsp", nullptr, nullptr, "cam", "554", nullptr},
    {"UserPassword", "rtsp://admin:pw@cam:554/s", 0, "rtsp", "admin", "pw", "cam", "554", "/s"},
    {"UserOnly", "rtsp://admin@cam/s", 0, "rtsp", "admin", nullptr, "cam", "554", "/s"},
    {"AtInPassword", "rtsp://admin:p@ss@cam/s", 0, "rtsp", "admin", "p@ss", "cam", "554", "/s"},
    {"AtInPathOnly", "rtsp://cam/s@x", 0, "rtsp", nullptr, nullptr, "cam", "554", "/s@x"},
    {"Ipv6InBrackets", "rtsp://[fe80::1]:8554/audioback/ch_01", 0, "rtsp", nullptr, nullptr,
     "fe80::1", "8554", "/audioback/ch_01"},
    {"Ipv6WithoutPort", "rtsp://admin:pw@[::1]/s", 0, "rtsp", "admin", "pw", "::1", "554", "/s"},
    {"Ipv6EmptyBrackets", "rtsp://[]:554/s", -1},
    {"NoSeparator", "rtsp:cam/stream", -1},
    {"NoScheme", "://cam/stream", -1},
    {"NoHost", "rtsp:///stream", -1},
    {"Empty", "", -1},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspUrlParse, testing::ValuesIn(kUrls),
                         [](const auto &info) { return std::string(info.param.name); });

struct RequestUrlCase
{
    const char *name;
    const char *url;
    const char *request;
};

class RtspRequestUrl : public testing::TestWithParam<RequestUrlCase>
{
};

TEST_P(RtspRequestUrl, CarriesNoCredentialsNorTrailingSeparators)
{
    EXPECT_EQ(rtsp_request_url(GetParam().url), GetParam().request);
}

const RequestUrlCase kRequestUrls[] = {
    {"TrailingSlash", "rtsp://cam/stream/", "rtsp://cam/stream"},
    {"TrailingBlanksAndBackslash", "rtsp://cam/stream \\/ ", "rtsp://cam/stream"},
    {"Credentials", "rtsp://admin:secret@cam:554/stream", "rtsp://cam:554/stream"},
    {"CredentialsNoPath", "rtsp://admin:secret@cam", "rtsp://cam"},
    {"AtInPathKept", "rtsp://cam/a@b", "rtsp://cam/a@b"},
    {"Unchanged", "rtsp://10.0.0.1:8554/x?a=1", "rtsp://10.0.0.1:8554/x?a=1"},
};

INSTANTIATE_TEST_SUITE_P(Table, RtspRequestUrl, testing::ValuesIn(kRequestUrls),
                         [](const auto &info) { return std::string(info.param.name); });

struct Base64Case
{
    const char *name;
    const char *plain;
    size_t plainLength;
    const char *encoded;
};

class Base64 : public testing::TestWithParam<Base64Case>
{
};

TEST_P(Base64, EncodesAndDecodesBack)
{
    const Base64Case &c = GetParam();
    char *e = base64_encode(reinterpret_cast<const unsigned char *>(c.plain), c.plainLength);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, c.encoded);
    size_t n = 99;
    unsigned char *d = base64_decode(e, strlen(e), &n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d), n), std::string(c.plain, c.plainLength));
    EXPECT_EQ(d[n], 0);
    EXPECT_EQ(base64_check(e, strlen(e)), 1);
    rtsp_free(e);
    rtsp_free(d);
}

// RFC 4648 section 10, and the Basic token of a user without password.
const Base64Case kBase64[] = {
    {"Empty", "", 0, ""},
    {"F", "f", 1, "Zg=="},
    {"Fo", "fo", 2, "Zm8="},
    {"Foo", "foo", 3, "Zm9v"},
    {"Foob", "foob", 4, "Zm9vYg=="},
    {"Fooba", "fooba", 5, "Zm9vYmE="},
    {"Foobar", "foobar", 6, "Zm9vYmFy"},
    {"UserWithoutPassword", "admin:", 6, "YWRtaW46"},
    {"Binary", "\x00\xff\xfe\x80", 4, "AP/+gA=="},
};

INSTANTIATE_TEST_SUITE_P(Table, Base64, testing::ValuesIn(kBase64),
                         [](const auto &info) { return std::string(info.param.name); });

struct DecodeCase
{
    const char *name;
    const char *text;
    const char *plain;
};

class Base64Decode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(Base64Decode, SkipsForeignCharactersAndStaysInItsBlock)
{
    const DecodeCase &c = GetParam();
    size_t n = 0;
    // A block of exactly the text's length, so a write past the decoded
    // bytes shows under the sanitizers.
    size_t len = strlen(c.text);
    char *copy = static_cast<char *>(malloc(len));
    memcpy(copy, c.text, len);
    unsigned char *d = base64_decode(copy, len, &n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d), n), c.plain);
    free(copy);
    rtsp_free(d);
}

const DecodeCase kDecodes[] = {
    {"Unpadded", "Zm9vYg", "foob"},           {"UnpaddedTwo", "Zm9vYmE", "fooba"},
    {"LineBreaks", "Zm9v\r\nYmFy", "foobar"}, {"Blanks", " Zm 9v ", "foo"},
    {"SingleLeftover", "Zm9vY", "foo"},       {"OnlyForeign", "!!!!", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, Base64Decode, testing::ValuesIn(kDecodes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Base64Check, RefusesForeignCharactersWithinTheLength)
{
    EXPECT_EQ(base64_check("Z0LAHtoC+/==", 12), 1);
    EXPECT_EQ(base64_check("Z0LA,aM4", 8), 0);
    EXPECT_EQ(base64_check("Z0LA,aM4", 4), 1);
    // Never beyond the text's own end.
    EXPECT_EQ(base64_check("Zg", 100), 1);
}

struct Md5Case
{
    const char *name;
    const char *text;
    const char *digest;
};

class Md5 : public testing::TestWithParam<Md5Case>
{
};

TEST_P(Md5, MatchesRfc1321)
{
    RtspMd5Context ctx;
    MD5Init(&ctx);
    // In two pieces, so that updates chain.
    size_t n = strlen(GetParam().text);
    MD5Update(&ctx, GetParam().text, n / 2);
    MD5Update(&ctx, GetParam().text + n / 2, n - n / 2);
    unsigned char bin[16];
    MD5Final(bin, &ctx);
    EXPECT_EQ(ctx.impl, nullptr);
    HASHHEX hex;
    CvtHex(bin, hex);
    EXPECT_STREQ(hex, GetParam().digest);
}

const Md5Case kMd5[] = {
    {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"Digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    // Past 56 bytes the length needs a block of its own.
    {"Alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"FiftyFive", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "ef1772b6dff9a122358552954ad0df65"},
    {"FiftySix", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "3b0c8ac703f828b04c6c197006d17218"},
    {"OneBlock", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "014842d480b571495a4a0363793f7367"},
};

INSTANTIATE_TEST_SUITE_P(Table, Md5, testing::ValuesIn(kMd5),
                         [](const auto &info) { return std::string(info.param.name); });

struct DigestCase
{
    const char *name;
    const char *alg, *user, *realm, *password, *nonce, *cnonce, *nc, *qop, *method, *uri;
    const char *ha1;
    const char *response;
};

class Digest : public testing::TestWithParam<DigestCase>
{
};

TEST_P(Digest, GivesTheRfc2617Response)
{
    const DigestCase &c = GetParam();
    HASHHEX ha1, response;
    DigestCalcHA1(c.alg, c.user, c.realm, c.password, c.nonce, c.cnonce, ha1);
    EXPECT_STREQ(ha1, c.ha1);
    DigestCalcResponse(ha1, c.nonce, c.nc, c.cnonce, c.qop, c.method, c.uri, nullptr, response);
    EXPECT_STREQ(response, c.response);
}

// RFC 2617 section 3.5's example, in its qop form and in the form without qop
// that the requests use.
const DigestCase kDigests[] = {
    {"Rfc2617WithoutQop", "", "Mufasa", "testrealm@host.com", "Circle Of Life",
     "dcd98b7102dd2f0e8b11d0f600bfb0c093", "", "", "", "GET", "/dir/index.html",
     "939e7578ed9e3c518a452acee763bce9", "670fd8c2df070c60b045671b8b24ff02"},
    {"Rfc2617QopAuth", "", "Mufasa", "testrealm@host.com", "Circle Of Life",
     "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", "00000001", "auth", "GET", "/dir/index.html",
     "939e7578ed9e3c518a452acee763bce9", "6629fae49393a05397450978507c4ef1"},
    {"SetupHashesTheRequestUrl", nullptr, "admin", "GStreamer RTSP Server", "secret",
     "01deb5a8cc0a8fcb", nullptr, nullptr, nullptr, "SETUP", "rtsp://127.0.0.1:8554/stream",
     "5e087b516c63a6b263e0ef898ebe574d", "0f233c1e9ebc732f0ae839ad1a76b9fa"},
};

INSTANTIATE_TEST_SUITE_P(Table, Digest, testing::ValuesIn(kDigests),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DigestSession, Md5SessHashesOnceMore)
{
    HASHHEX ha1;
    DigestCalcHA1("md5-sess", "Mufasa", "testrealm@host.com", "Circle Of Life",
                  "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", ha1);
    EXPECT_STREQ(ha1, "5edb191b66dce1584c16cb7e7346fcee");
}

TEST(RtspString, HelpersKeepTheirBounds)
{
    char *a = rtsp_strdup("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    rtsp_free(a);
    EXPECT_EQ(rtsp_strdup("", -1), nullptr);
    EXPECT_EQ(rtsp_strdup(nullptr, -1), nullptr);
    const char *t = "Content-LENGTH: 5";
    EXPECT_EQ(rtsp_stristr(t, "length"), t + 8);
    EXPECT_EQ(rtsp_stristr(t, ""), nullptr);
    EXPECT_EQ(rtsp_stristr(t, "xyz"), nullptr);
}

} // namespace
