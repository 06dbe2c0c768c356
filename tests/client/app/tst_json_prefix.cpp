// The request-completeness scan of the local socket, checked against the
// toolkit's own parser: every cut of a whole document waits for more, and
// no mutated text the parser takes is waited on.
#include <client/app/json_prefix.h>

#include <QByteArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>

namespace {

const char *const kDocuments[] = {
    R"({"Command":6})",
    R"({"Command":3,"Data":{"UserName":"admin","Password":"p\"w\\d\u00e9","DeviceIp":"[::1]"}})",
    R"([1, -0, 2.5, -3.25e+10, 4E-2, 0.5e7, true, false, null, [], {}, [[{"a":[]}]]])",
    "{\n  \"A\" : [ 1 , 2 ] ,\r\n\t\"B\" : { } }",
    R"({"Key with spaces":"value with \/ \b \f \n \r \t escapes","Empty":""})",
};

json_text_state scan(const QByteArray &text)
{
    return scan_json_text(text.constData(), size_t(text.size()));
}

bool toolkit_takes(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

TEST(JsonPrefix, EveryCutOfAWholeDocumentWaitsForMore)
{
    for (const char *doc : kDocuments) {
        const QByteArray whole(doc);
        ASSERT_TRUE(toolkit_takes(whole)) << doc;
        for (int cut = 0; cut < whole.size(); ++cut)
            EXPECT_EQ(scan(whole.left(cut)), json_text_state::prefix)
                << whole.left(cut).constData();
        EXPECT_EQ(scan(whole), json_text_state::complete) << doc;
        EXPECT_EQ(scan(whole + " \r\n"), json_text_state::complete) << doc;
        EXPECT_EQ(scan(whole + "}"), json_text_state::invalid) << doc;
        EXPECT_EQ(scan(whole + whole), json_text_state::invalid) << doc;
    }
}

TEST(JsonPrefix, AgreesWithTheToolkitParserOnMutatedDocuments)
{
    // Printable bytes and the JSON punctuation, so mutations hit the
    // grammar rather than the text encoding.
    const QByteArray alphabet = "{}[]:,\"\\ -+.0123456789eEtrufalsn\tx";
    std::mt19937 rng(20261215);
    int mutations = 0;
    for (const char *doc : kDocuments) {
        for (int i = 0; i < 3000; ++i) {
            QByteArray text(doc);
            const int edits = 1 + int(rng() % 3);
            for (int e = 0; e < edits && !text.isEmpty(); ++e) {
                const int at = int(rng() % uint32_t(text.size()));
                const char c = alphabet[int(rng() % uint32_t(alphabet.size()))];
                switch (rng() % 4) {
                case 0:
                    text[at] = c;
                    break;
                case 1:
                    text.insert(at, c);
                    break;
                case 2:
                    text.remove(at, 1);
                    break;
                default:
                    text.truncate(at);
                    break;
                }
            }
            // A text the parser takes is answered at once, never waited on.
            // (The parser takes more than the grammar, ".5" and "\m" among
            // it, so the scan may call such a text invalid: answered at once
            // all the same.)
            if (toolkit_takes(text)) {
                EXPECT_NE(scan(text), json_text_state::prefix) << text.constData();
            }
            ++mutations;
        }
    }
    EXPECT_EQ(mutations, 3000 * int(std::size(kDocuments)));
}

TEST(JsonPrefix, NestingDeeperThanTheLimitIsRefused)
{
    EXPECT_EQ(scan(QByteArray(kJsonMaxDepth, '[')), json_text_state::prefix);
    EXPECT_EQ(scan(QByteArray(kJsonMaxDepth + 1, '[')), json_text_state::invalid);
}
