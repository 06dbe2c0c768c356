// Pure parts of the client shell: login reading, log masking, request
// completeness, names and identifiers, split counts.
#include <client/app/LocalServer.h>
#include <client/app/RequestHandler.h>
#include <client/app/client_id.h>
#include <client/app/device_login.h>
#include <client/app/log_mask.h>
#include <client/app/split_nums.h>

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
