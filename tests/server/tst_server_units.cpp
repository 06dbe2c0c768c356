// The service's pure helpers: the end of a JSON object arriving in pieces,
// password masking, the web folder check, the MIME table and the clients'
// slots of the ending signal.
#include <server/HttpHandler.h>
#include <server/MimeTypeTable.h>
#include <server/client_endings.h>
#include <server/json_frame.h>
#include <server/password_mask.h>

#include <support/test_support.h>

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Calls the service's helpers directly in the test process and compares what they return for
// literal inputs; no service is started. Cases that differ only in their data sit in row tables,
// whose name field becomes the last part of the test's name. The tests of the ending slots work on
// real files in a temporary folder and keep one order: add a slot, give it a path, remove it, then
// look at the disk.
struct frame_row
{
    const char *name;
    const char *text;
    json_frame_state state;
    int end;
};

class JsonFrame : public ::testing::TestWithParam<frame_row>
{
};

TEST_P(JsonFrame, FindsTheEndOfTheFirstObject)
{
    // Compared as int, so that a failure prints both states as plain numbers.
    const json_frame f = find_json_object_end(GetParam().text);
    EXPECT_EQ(int(f.state), int(GetParam().state));
    // The end counts only for a complete object; the 0 in the other rows is never compared.
    if (GetParam().state == json_frame_state::complete) {
        EXPECT_EQ(f.end, GetParam().end);
    }
}

// The end is the offset just past the closing brace, with leading blanks counted: "\n {}" gives 4.
// Nested ends at 21 and leaves the x behind. In EscapedQuote the brace at offset 9 is still inside
// the string, so the object ends at 12.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonFrame,
    ::testing::Values(
        frame_row{"Empty", "", json_frame_state::incomplete, 0},
        frame_row{"Blank", " \r\n", json_frame_state::incomplete, 0},
        frame_row{"Whole", "{\"a\": 1}", json_frame_state::complete, 8},
        frame_row{"LeadingSpace", "\n {}", json_frame_state::complete, 4},
        frame_row{"Nested", "{\"a\": {\"b\": [1, {}]}}x", json_frame_state::complete, 21},
        frame_row{"Half", "{\"a\": {\"b\": 1}", json_frame_state::incomplete, 0},
        frame_row{"BraceInString", "{\"a\": \"}\"", json_frame_state::incomplete, 0},
        frame_row{"EscapedQuote", "{\"a\": \"\\\"}\"}", json_frame_state::complete, 12},
        frame_row{"NotObject", "hello", json_frame_state::not_object, 0},
        frame_row{"Array", "[1]", json_frame_state::not_object, 0}),
    [](const ::testing::TestParamInfo<frame_row> &i) { return std::string(i.param.name); });

TEST(PasswordMask, HidesEveryPasswordValueAndKeepsTheRest)
{
    // The escaped quote in a\"b must not end the value early, or b would stay readable. The mask
    // has six asterisks whatever the password's length.
    EXPECT_EQ(mask_password(R"({"UserName": "u", "Password": "a\"b", "X": {"Password":"c"}})"),
              QString(R"({"UserName": "u", "Password": "******", "X": {"Password":"******"}})"));
    EXPECT_EQ(mask_password("no json here"), QString("no json here"));
}

struct mask_row
{
    const char *name;
    const char *text;
    const char *secret; // must not be left in the masked text
};

class PasswordMaskRows : public ::testing::TestWithParam<mask_row>
{
};

TEST_P(PasswordMaskRows, LeavesNoPasswordInTheLogText)
{
    const QString masked = mask_password(QString::fromUtf8(GetParam().text));
    EXPECT_FALSE(masked.contains(QString::fromUtf8(GetParam().secret))) << masked.toStdString();
    // A missing secret alone would also fit a text that was simply dropped; the asterisks show
    // that the value was replaced.
    EXPECT_TRUE(masked.contains("******")) << masked.toStdString();
}

// CutShort and NumericAtTheEnd stop inside the value, with no closing quote, comma or brace, so
// the masking has to run to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, PasswordMaskRows,
    ::testing::Values(mask_row{"Whole", R"({"Password":"LeakMe1"})", "LeakMe1"},
                      mask_row{"CutShort", R"({"UserName":"u","Password":"LeakMe2)", "LeakMe2"},
                      mask_row{"Numeric", R"({"Password": 123456, "X": 1})", "123456"},
                      mask_row{"NumericAtTheEnd", R"({"Password":987654)", "987654"}),
    [](const ::testing::TestParamInfo<mask_row> &i) { return std::string(i.param.name); });

// A body of megabytes is logged by its first KiB, masked even where the
// cut leaves a password open.
TEST(LoggableRequest, KeepsTheFirstKibMaskedAndTheLength)
{
    // The password starts at offset 1013 and ends at 1019. A cut after 1024 characters thus keeps
    // all of it and four y, but no closing quote.
    const QString body = QString(1000, ' ') + R"({"Password":"LeakMe3)" + QString(5000000, 'y');
    const QString logged = loggable_request(body);
    // The 64 characters leave room for what is added to the cut text, such as the body's length.
    EXPECT_LE(logged.size(), kLoggedRequestChars + 64);
    EXPECT_FALSE(logged.contains("LeakMe")) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QString::number(body.size())));
    EXPECT_EQ(loggable_request("short"), QString("short"));
}

TEST(WebFilePath, StaysInsideTheWebFolder)
{
    const QString root = "/opt/x/bin/../web/";
    EXPECT_EQ(HttpHandler::webFilePath(root, "a/b.html"), QString("/opt/x/web/a/b.html"));
    EXPECT_EQ(HttpHandler::webFilePath(root, "a/../b.html"), QString("/opt/x/web/b.html"));
    EXPECT_EQ(HttpHandler::webFilePath(root, ""), QString("/opt/x/web"));
    EXPECT_TRUE(HttpHandler::webFilePath(root, "../bin/x").isEmpty());
    EXPECT_TRUE(HttpHandler::webFilePath(root, "a\\..\\..\\bin").isEmpty());
    // The path /opt/x/web2 begins with the same characters as /opt/x/web, so comparing bare
    // prefixes would let it through.
    EXPECT_TRUE(HttpHandler::webFilePath(root, "../web2/x").isEmpty());
    // The null character is added as a QChar because a plain literal would end there.
    EXPECT_TRUE(HttpHandler::webFilePath(root, QString("a") + QChar(0) + "b").isEmpty());
}

TEST(MimeTypeTable, FirstMatchingSuffixCaseSensitive)
{
    EXPECT_EQ(contentTypeFor("a/b.html"), QByteArray("text/html; charset=utf8"));
    EXPECT_EQ(contentTypeFor("x.woff"), QByteArray("font/woff"));
    // The suffix .woff is also the beginning of .woff2; the longer one must still get its own
    // type.
    EXPECT_EQ(contentTypeFor("x.woff2"), QByteArray("font/woff2"));
    EXPECT_EQ(contentTypeFor("x.json"), QByteArray("application/json"));
    EXPECT_TRUE(contentTypeFor("x.JSON").isEmpty());
    EXPECT_TRUE(contentTypeFor("x.mp4").isEmpty());
}

// A client's slot lets its socket file go only once the file is gone: an
// ending signal finding the slot free leaves the file to nobody.
TEST(ClientEndings, FreedSlotTakesItsSocketFileWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(dir.filePath("client-socket")));
    const QString socket = server.fullServerName();
    ASSERT_TRUE(QFile::exists(socket));
    const int slot = client_endings::add(999999);
    ASSERT_GE(slot, 0);
    client_endings::set_socket(slot, QFile::encodeName(socket));
    client_endings::remove(slot);
    // Checked before close(), which on Unix removes the socket file itself and would hide a slot
    // that left it behind.
    EXPECT_FALSE(QFile::exists(socket));
    server.close();
}

// Only a socket is removed: a file of another kind at the path stays.
TEST(ClientEndings, FreedSlotLeavesAFileThatIsNoSocket)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("not-a-socket");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const int slot = client_endings::add(999999);
    ASSERT_GE(slot, 0);
    client_endings::set_socket(slot, QFile::encodeName(path));
    client_endings::remove(slot);
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
