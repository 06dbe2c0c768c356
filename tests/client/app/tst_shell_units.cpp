// Pure parts of the client shell: login reading, log masking, request
// completeness, names and identifiers, split counts.
#include <client/app/LocalServer.h>
#include <client/app/RequestHandler.h>
#include <client/app/WebSocketServer.h>
#include <client/app/client_id.h>
#include <client/app/log_head.h>
#include <client/app/pem_shape.h>
#include <client/common/device_login.h>
#include <client/common/log_mask.h>
#include <client/common/split_nums.h>

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

TEST(LoginData, DefaultsAndLimitsApply)
{
    const device_login_info info = RequestHandler::read_login(
        QJsonDocument::fromJson(R"({"UserName":"a","Password":"p","DeviceIp":"10.1.2.3",
            "ChnNum":500,"LiveNum":7,"PlaybackNum":0,"HttpPort":0,"RtspPort":"x",
            "SupportSmart":"yes","AccessByWAN":true})")
            .object());
    EXPECT_EQ(info.ChnNum, 196);
    EXPECT_EQ(info.LiveNum, 8);
    EXPECT_EQ(info.PlaybackNum, 1);
    EXPECT_EQ(info.HttpPort, 80);
    EXPECT_EQ(info.RtspPort, 554);
    EXPECT_EQ(info.FlinkPort, 12321);
    EXPECT_TRUE(info.SupportSmart);
    EXPECT_TRUE(info.AccessByWAN);
    EXPECT_FALSE(info.SupportTalking);
    EXPECT_EQ(info.DeviceIp, QHostAddress("10.1.2.3"));
}

TEST(LoginData, CountsAboveTheirLimitsAreCut)
{
    const device_login_info info = RequestHandler::read_login(
        QJsonDocument::fromJson(R"({"LiveNum":99,"PlaybackNum":15,"ChnNum":-4,"DeviceIp":"[::1]"})")
            .object());
    EXPECT_EQ(info.LiveNum, 36);
    EXPECT_EQ(info.PlaybackNum, 16);
    EXPECT_EQ(info.ChnNum, 1);
    EXPECT_EQ(info.DeviceIp, QHostAddress("::1"));
}

TEST(LogMask, PasswordValuesAreReplacedWhereverTheyAre)
{
    const QString text = R"({"Command":3,"Data":{"Password":"se\"cret","UserName":"u"}})";
    const QString masked = masked_text(text);
    EXPECT_FALSE(masked.contains("cret")) << masked.toStdString();
    EXPECT_TRUE(masked.contains("\"UserName\":\"u\""));
    EXPECT_FALSE(masked_text(R"({"Password":12345})").contains("12345"));
    EXPECT_FALSE(masked_text(R"({"Password":"cut sh)").contains("cut sh"));

    const QJsonObject obj{{"Data", QJsonObject{{"Password", "p4ss"}}}, {"Password", "x"}};
    const QByteArray out = QJsonDocument(masked_object(obj)).toJson();
    EXPECT_FALSE(out.contains("p4ss"));
    EXPECT_FALSE(out.contains("\"x\""));
}

struct completeness_row
{
    const char *name;
    QByteArray bytes;
    bool incomplete;
};

inline void PrintTo(const completeness_row &row, std::ostream *os)
{
    *os << row.name;
}

class RequestCompleteness : public ::testing::TestWithParam<completeness_row>
{
};

TEST_P(RequestCompleteness, TellsCutDocumentsFromFinishedOnes)
{
    EXPECT_EQ(json_incomplete(GetParam().bytes), GetParam().incomplete);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RequestCompleteness,
    ::testing::Values(completeness_row{"Whole", R"({"Command":5})", false},
                      completeness_row{"WholeWithNewline", "{\"Command\":5}\n", false},
                      completeness_row{"CutInKey", R"({"Comm)", true},
                      completeness_row{"CutAfterComma", R"({"Command":5,)", true},
                      completeness_row{"CutInNestedObject", R"({"Data":{"A":[1,2)", true},
                      completeness_row{"OpenBrace", "{", true},
                      completeness_row{"GarbageAtStart", "hello world", false},
                      completeness_row{"ErrorInTheMiddle", R"({"A":1 "B":2, "C":)", false},
                      completeness_row{"Empty", "", true},
                      completeness_row{"SpaceOnly", " \r\n", true},
                      completeness_row{"ExtraClosingBrace", R"({"Command":6}})", false},
                      completeness_row{"CommaBeforeClose", R"({"Command":6,})", false},
                      completeness_row{"CommaBeforeArrayClose", "[1,]", false},
                      completeness_row{"WrongCloser", R"({"A":[1})", false},
                      completeness_row{"SecondDocument", "{} {", false},
                      completeness_row{"TopLevelScalar", "5", false},
                      completeness_row{"WholeArray", "[1, -2.5e+3, true, null, \"x\"]", false},
                      completeness_row{"CutInNumber", R"({"A":-1.5e)", true},
                      completeness_row{"NumberWithoutDigit", R"({"A":-})", false},
                      completeness_row{"LeadingZeroThenDigit", R"({"A":01})", false},
                      completeness_row{"CutInLiteral", R"({"A":tr)", true},
                      completeness_row{"WrongLiteral", R"({"A":trie)", false},
                      completeness_row{"CutInEscape", R"({"A":"\u00)", true},
                      completeness_row{"BadEscape", R"({"A":"\x"})", false},
                      completeness_row{"BadHexInEscape", R"({"A":"\u00g0"})", false},
                      completeness_row{"EscapedQuoteInString", R"({"A":"\"}\"")", true},
                      completeness_row{"KeyNotAString", "{A:1}", false},
                      completeness_row{"ColonMissing", R"({"A" 1})", false},
                      completeness_row{"NulByte", QByteArray("{\0", 2), false}),
    [](const ::testing::TestParamInfo<completeness_row> &i) { return std::string(i.param.name); });

TEST(Names, LocalServerNameIsDigitsOnly)
{
    int object = 0;
    const QString name = LocalServer::make_name(41, 1700000000ull, &object);
    EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(name).hasMatch()) << name.toStdString();
    EXPECT_TRUE(name.startsWith("000000411700000000"
                                "00000000"));
    EXPECT_EQ(LocalServer::make_name(7, 1700000000ull, reinterpret_cast<void *>(0x1234)),
              "00000007170000000000000000"
              "00004660");
}

TEST(Names, ClientIdIs32UpperCaseHexDigits)
{
    const QString id = client_id::make(0x1a, 0x1'0000'0002ull, reinterpret_cast<void *>(0xabcdef));
    EXPECT_EQ(id, "0000001A000000020000000100ABCDEF");
}

struct fit_row
{
    int requested;
    int fitted;
};

inline void PrintTo(const fit_row &row, std::ostream *os)
{
    *os << row.requested << " -> " << row.fitted;
}

class SplitFit : public ::testing::TestWithParam<fit_row>
{
};

TEST_P(SplitFit, GivesTheSupportedCount)
{
    EXPECT_EQ(fitSplitNum(GetParam().requested), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(Rows, SplitFit,
                         ::testing::Values(fit_row{0, 1}, fit_row{-5, 1}, fit_row{2, 4},
                                           fit_row{3, 4}, fit_row{5, 6}, fit_row{7, 8},
                                           fit_row{9, 9}, fit_row{11, 16}, fit_row{12, 16},
                                           fit_row{17, 25}, fit_row{26, 36}, fit_row{37, 36}));

struct head_row
{
    const char *name;
    QString text;
    int max_bytes;
    QString head; // what is kept before the note; the whole text when equal
};

inline void PrintTo(const head_row &row, std::ostream *os)
{
    *os << row.name;
}

class LogHead : public ::testing::TestWithParam<head_row>
{
};

TEST_P(LogHead, KeepsAtMostItsBytesWholeCharactersOnly)
{
    const head_row &row = GetParam();
    const QString out = log_head(row.text, row.max_bytes);
    if (row.head == row.text) {
        EXPECT_EQ(out, row.text);
        return;
    }
    EXPECT_EQ(out, row.head + QString("... (%1 characters in all)").arg(row.text.size()));
    EXPECT_LE(row.head.toUtf8().size(), row.max_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogHead,
    ::testing::Values(head_row{"Short", "abc", 8, "abc"},
                      head_row{"Exactly", "abcdefgh", 8, "abcdefgh"},
                      head_row{"OneOver", "abcdefghi", 8, "abcdefgh"},
                      head_row{"LongAscii", QString(5000, 'x'), 1024, QString(1024, 'x')},
                      // Three bytes each: 1024 bytes hold 341 of them.
                      head_row{"ThreeByteCharacters", QString(400, QChar(0x4E2D)), 1024,
                               QString(341, QChar(0x4E2D))},
                      head_row{"ShortInCharactersLongInBytes", QString(10, QChar(0x4E2D)), 8,
                               QString(2, QChar(0x4E2D))},
                      head_row{"Empty", QString(), 8, QString()}),
    [](const ::testing::TestParamInfo<head_row> &info) { return std::string(info.param.name); });

struct origin_row
{
    const char *name;
    const char *page;
    const char *origin;
    bool allowed;
};

inline void PrintTo(const origin_row &row, std::ostream *os)
{
    *os << row.name;
}

class PageOrigin : public ::testing::TestWithParam<origin_row>
{
};

TEST_P(PageOrigin, OnlyTheStartingPagesOriginIsAllowed)
{
    EXPECT_EQ(WebSocketServer::originAllowed(GetParam().page, GetParam().origin),
              GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PageOrigin,
    ::testing::Values(origin_row{"Same", "http://10.0.0.5", "http://10.0.0.5", true},
                      origin_row{"HostCase", "http://cam.example", "http://CAM.example", true},
                      origin_row{"Other", "http://10.0.0.5", "http://evil.example", false},
                      origin_row{"OtherPort", "http://10.0.0.5", "http://10.0.0.5:81", false},
                      origin_row{"Prefix", "http://10.0.0.5", "http://10.0.0.50", false},
                      origin_row{"NoHeader", "http://10.0.0.5", "", false},
                      origin_row{"NullAgainstNull", "null", "null", false},
                      origin_row{"NoPageOrigin", "", "", false},
                      origin_row{"NoPageOriginAnyHeader", "", "http://10.0.0.5", false}),
    [](const ::testing::TestParamInfo<origin_row> &info) { return std::string(info.param.name); });

struct name_row
{
    const char *name;
    const char *file;
    bool form;
};

inline void PrintTo(const name_row &row, std::ostream *os)
{
    *os << row.name;
}

class ServerNameForm : public ::testing::TestWithParam<name_row>
{
};

TEST_P(ServerNameForm, TellsTheClientsSocketNamesFromOthers)
{
    EXPECT_EQ(LocalServer::isServerName(GetParam().file), GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServerNameForm,
    ::testing::Values(name_row{"Usual", "0421733817659480710000000000012345678", true},
                      name_row{"NegativeField", "04217338-17659480700000000012345678", true},
                      name_row{"TooShort", "1234567890", false},
                      name_row{"Letters", "0421733817659480710000000000abc", false},
                      name_row{"Lock", "SingleLumiscopeServer.lock", false},
                      name_row{"Dots", "..", false}, name_row{"Empty", "", false},
                      name_row{"FarTooLong", "0000000000000000000000000000000000000000000000000000",
                               false}),
    [](const ::testing::TestParamInfo<name_row> &info) { return std::string(info.param.name); });

namespace {

struct pem_row
{
    const char *name;
    const char *text;
    bool has_key_block; // "RSA PRIVATE KEY" or "PRIVATE KEY"
};

inline void PrintTo(const pem_row &row, std::ostream *os)
{
    *os << row.name;
}

class PemShape : public ::testing::TestWithParam<pem_row>
{
};

} // namespace

TEST_P(PemShape, KeyBlockIsFoundAsItsRowSays)
{
    EXPECT_EQ(pem_has_block(GetParam().text, {"RSA PRIVATE KEY", "PRIVATE KEY"}),
              GetParam().has_key_block);
}

// "MAA=" is 30 00, an empty SEQUENCE; "MIIAAQA=" (30 82 00 01 00) one with a
// long-form length; "MAEAAA==" (30 01 00 00) one followed by a stray byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, PemShape,
    ::testing::Values(
        pem_row{"Traditional",
                "-----BEGIN RSA PRIVATE KEY-----\nMAA=\n-----END RSA PRIVATE KEY-----\n", true},
        pem_row{"Pkcs8", "-----BEGIN PRIVATE KEY-----\r\nMAA=\r\n-----END PRIVATE KEY-----\r\n",
                true},
        pem_row{"LongFormLength",
                "-----BEGIN RSA PRIVATE KEY-----\nMIIAAQA=\n-----END RSA PRIVATE KEY-----\n", true},
        pem_row{"HeaderLines",
                "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES\n\nMAA=\n"
                "-----END RSA PRIVATE KEY-----\n",
                true},
        pem_row{"TextAround",
                "key:\n-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\nend", true},
        pem_row{"Empty", "", false}, pem_row{"NotPem", "just some text", false},
        pem_row{"OtherLabel", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n",
                false},
        pem_row{"NoEndLine", "-----BEGIN RSA PRIVATE KEY-----\nMAA=\n", false},
        pem_row{"EndOfAnotherLabel",
                "-----BEGIN RSA PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n", false},
        pem_row{"BodyNotBase64", "-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n",
                false},
        pem_row{"EmptyBody", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n", false},
        pem_row{"NotASequence", "-----BEGIN PRIVATE KEY-----\nAgEB\n-----END PRIVATE KEY-----\n",
                false},
        pem_row{"BytesAfterTheSequence",
                "-----BEGIN PRIVATE KEY-----\nMAEAAA==\n-----END PRIVATE KEY-----\n", false},
        pem_row{"LengthBeyondTheBody",
                "-----BEGIN PRIVATE KEY-----\nMIIAAQ==\n-----END PRIVATE KEY-----\n", false}),
    [](const auto &info) { return std::string(info.param.name); });
