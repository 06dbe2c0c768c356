// Reading the recorder's challenge and building the authorization value.
#include <client/common/system_util.h>
#include <client/device/slink.h>

#include <api_digest_check.h>

#include <gtest/gtest.h>

#include <ostream>

#include <QMap>

// Checks both halves of the digest exchange without a recorder: parse_auth_challenge() reading a
// challenge header, and digest_authorization() building the answer to one. The parsing tests run
// over tables in which a row pairs a header with the values it must give, an empty string meaning
// that nothing may be found. The answers are read back with parse_digest_authorization() or
// compared with a complete expected string, so quoting and hashing are both covered.
struct challenge_row
{
    const char *name;
    const char *header;
    const char *realm;
    const char *nonce;
    const char *opaque;
    const char *qop;
};

void PrintTo(const challenge_row &row, std::ostream *os)
{
    *os << row.name;
}

class SlinkChallengeParse : public ::testing::TestWithParam<challenge_row>
{
};

TEST_P(SlinkChallengeParse, ReadsQuotedParameters)
{
    const challenge_row row = GetParam();
    const slink_challenge c = slink::parse_auth_challenge(QByteArray(row.header));
    // A parameter that was not found matches the row's "" whether it is a null or an empty
    // QString, as the two compare equal.
    EXPECT_EQ(c.realm, QString::fromUtf8(row.realm));
    EXPECT_EQ(c.nonce, QString::fromUtf8(row.nonce));
    EXPECT_EQ(c.opaque, QString::fromUtf8(row.opaque));
    EXPECT_EQ(c.qop, QString::fromUtf8(row.qop));
}

// QopList wants "auth" picked from second place, and QopListWithoutAuth falls back to the first
// entry. A digest challenge wins over a Basic one ahead of it, which is used only when there is no
// other. In Unterminated the realm runs on to the next quote, giving "open, nonce=", and the
// leftover n" is no parameter, so the nonce stays empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, SlinkChallengeParse,
    ::testing::Values(
        challenge_row{"Plain", R"(X-Digest realm="r", qop="auth", nonce="n1", opaque="o1")", "r",
                      "n1", "o1", "auth"},
        challenge_row{"Tokens", "X-Digest realm=r,qop=auth,nonce=n1,opaque=o1", "r", "n1", "o1",
                      "auth"},
        challenge_row{"SpacesAndCommasInRealm",
                      R"(X-Digest realm="Hall, East  Wing", nonce="n", opaque="a, b", qop="auth")",
                      "Hall, East  Wing", "n", "a, b", "auth"},
        challenge_row{"EscapedQuotes", R"(X-Digest realm="say \"hi\" \\ ok", nonce="n")",
                      "say \"hi\" \\ ok", "n", "", ""},
        challenge_row{"KeysInAnyCase", R"(x-digest REALM="r" , Nonce = "n" ,QOP="auth")", "r", "n",
                      "", "auth"},
        challenge_row{"QopList", R"(X-Digest realm="r", qop="auth-int, auth", nonce="n")", "r", "n",
                      "", "auth"},
        challenge_row{"QopListWithoutAuth", R"(X-Digest realm="r", qop="auth-int,other")", "r", "",
                      "", "auth-int"},
        challenge_row{"SecondChallengeIsDigest",
                      R"(Basic realm="basic", X-Digest realm="dig", nonce="n")", "dig", "n", "",
                      ""},
        challenge_row{"FirstWhenNoDigest", R"(Basic realm="basic")", "basic", "", "", ""},
        challenge_row{"Unterminated", R"(X-Digest realm="open, nonce="n)", "open, nonce=", "", "",
                      ""},
        challenge_row{"Empty", "", "", "", "", ""},
        challenge_row{"Garbage", "= = ,,, \"\" ==", "", "", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct stale_row
{
    const char *name;
    const char *header;
    bool stale;
};

void PrintTo(const stale_row &row, std::ostream *os)
{
    *os << row.name;
}

class SlinkChallengeStale : public ::testing::TestWithParam<stale_row>
{
};

// Only "stale" tells a nonce that ran out from credentials that were refused.
TEST_P(SlinkChallengeStale, ReadsTheFlag)
{
    const slink_challenge c = slink::parse_auth_challenge(QByteArray(GetParam().header));
    EXPECT_EQ(c.stale, GetParam().stale);
    // A header that was not read at all would also give a false flag and pass the Absent and False
    // rows; the nonce shows that it was read.
    EXPECT_EQ(c.nonce, QString("n"));
}

// Key and value are matched in any case, and the value counts: "stale=false" must not be taken as
// set just because the key is there.
INSTANTIATE_TEST_SUITE_P(
    Rows, SlinkChallengeStale,
    ::testing::Values(stale_row{"Absent", R"(X-Digest realm="r", nonce="n")", false},
                      stale_row{"Token", R"(X-Digest realm="r", nonce="n", stale=true)", true},
                      stale_row{"QuotedAnyCase", R"(X-Digest nonce="n", STALE="TRUE")", true},
                      stale_row{"False", R"(X-Digest nonce="n", stale=false)", false}),
    [](const auto &info) { return std::string(info.param.name); });

// The realm follows 10000 other parameters. A parser without a limit would reach it and return
// "late".
TEST(SlinkChallengeParse, LongInputEndsBounded)
{
    QByteArray header = "X-Digest ";
    for (int i = 0; i < 10000; ++i)
        header += "k" + QByteArray::number(i) + "=\"v\", ";
    header += "realm=\"late\"";
    // Parameters past the bound are not read; the parse still ends.
    EXPECT_TRUE(slink::parse_auth_challenge(header).realm.isEmpty());
}

// The value read back the way the recorder reads it, and its response
// checked with an independent computation.
TEST(SlinkDigestAuthorization, RecorderVerifiesTheResponse)
{
    // The password comes before the realm here, while expected_digest_response() takes the realm
    // first. The inputs hold characters with a meaning of their own: a colon, which also joins the
    // hashed fields, and a comma, quotes and a backslash, which matter in the header.
    const QString value = system_util::digest_authorization(
        "admin", "pa:ss", "Hall, \"East\"", "auth", "op aque", "frmNetDevCFG", "abc\\def",
        "00000001", "0123456789ABCDEF", "POST");
    QMap<QString, QString> p;
    ASSERT_TRUE(parse_digest_authorization(value.toUtf8(), &p)) << value.toStdString();
    EXPECT_EQ(p.value("username"), QString("admin"));
    EXPECT_EQ(p.value("realm"), QString("Hall, \"East\""));
    EXPECT_EQ(p.value("opaque"), QString("op aque"));
    EXPECT_EQ(p.value("nonce"), QString("abc\\def"));
    EXPECT_EQ(p.value("qop"), QString("auth"));
    EXPECT_EQ(p.value("nc"), QString("00000001"));
    // The hash covers the plain realm and nonce, not their escaped form in the header; hashing the
    // escaped text would give another response.
    EXPECT_EQ(p.value("response"),
              expected_digest_response("admin", "Hall, \"East\"", "pa:ss", "POST", "frmNetDevCFG",
                                       "abc\\def", "00000001", "0123456789ABCDEF", "auth"));
}

TEST(SlinkDigestAuthorization, KnownAnswer)
{
    // RFC 2617's example, under this scheme name.
    const QString value = system_util::digest_authorization(
        "Mufasa", "Circle Of Life", "testrealm@host.com", "auth",
        "5ccc069c403ebaf9f0171e9517f40e41", "/dir/index.html", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
        "00000001", "0a4f113b", "GET");
    // The scheme name is not part of the hashed text, so the response published for "Digest" holds
    // for "X-Digest" as well.
    EXPECT_EQ(value,
              QString("X-Digest username=\"Mufasa\", realm=\"testrealm@host.com\", qop=auth, "
                      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", uri=\"/dir/index.html\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", nc=00000001, "
                      "cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\""));
}

// Quoted values lose their line breaks. The qop is written without quotes, so it also has to lose
// whatever could end it or begin another parameter.
TEST(SlinkDigestAuthorization, NoInputEndsTheHeaderOrAddsParameters)
{
    const QString value = system_util::digest_authorization(
        "ad\r\nmin", "x", "re\nalm", "auth\r\nX-Evil: 1, response=\"0\"", "o\r", "frmX", "n\n",
        "00000001", "c", "POST");
    EXPECT_FALSE(value.contains('\r'));
    EXPECT_FALSE(value.contains('\n'));
    QMap<QString, QString> p;
    ASSERT_TRUE(parse_digest_authorization(value.toUtf8(), &p)) << value.toStdString();
    EXPECT_EQ(p.value("username"), QString("admin"));
    // Line breaks, colon, space, comma, equals sign and quotes are dropped and the rest runs
    // together into one harmless-looking token.
    EXPECT_EQ(p.value("qop"), QString("authX-Evil1response0"));
    // The regular nine: username, realm, qop, opaque, uri, nonce, nc, cnonce and response.
    EXPECT_EQ(p.size(), 9);
}
