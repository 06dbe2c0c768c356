// The stand-in recorder's API: its options, its request parser, and the
// state of its pages driven through the client.
#include "tst_slink_support.h"

#include <client/device/slink.h>

#include <api_http_request.h>
#include <recorder_api.h>
#include <recorder_api_options.h>

#include <QJsonArray>

#include <QObject>
#include <ostream>

namespace {

// Sends one request through the client's own slink instance, so a test covers the client's side as
// well as the server's. The result tells whether the request was accepted.
bool call(const QString &page, int type, int channel, const QJsonObject &data,
          QJsonObject *reply = nullptr)
{
    slink_request req(page, type, channel);
    req.data = data;
    QJsonObject out;
    const bool ok = slink::instance()->request(req, out);
    // The reply is overwritten even when the request failed, so a caller that reuses one object
    // never reads the previous answer.
    if (reply)
        *reply = out;
    return ok;
}

} // namespace

struct option_row
{
    // Serves as test-name suffix and as printed value, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char *name;
    QStringList args;
    bool ok;
};

void PrintTo(const option_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderApiOptions : public ::testing::TestWithParam<option_row>
{
};

// Only acceptance is compared here; ValuesArrive checks what the parser stores. The error text is
// shown when the outcome differs from the row.
TEST_P(RecorderApiOptions, AcceptsOrRefuses)
{
    recorder_api_options o;
    QString error;
    EXPECT_EQ(parse_recorder_api_options(GetParam().args, &o, &error), GetParam().ok)
        << error.toStdString();
}

// Arguments outside the --api- family are passed over, since the program has options of its own,
// but an unknown name inside the family is refused. A value has to fit its option: 70000 is past
// the largest TCP port, 65535, and a channel needs all three numbers, so 1:26:0 passes and 1:26
// does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecorderApiOptions,
    ::testing::Values(option_row{"OthersIgnored", {"prog", "--port=1", "-x"}, true},
                      option_row{"Port", {"--api-port=8080"}, true},
                      option_row{"PortTooLarge", {"--api-port=70000"}, false},
                      option_row{"PortNotNumber", {"--api-port=abc"}, false},
                      option_row{"Credentials", {"--api-user=u", "--api-password=p w"}, true},
                      option_row{"Stall", {"--api-stall-ms=3000"}, true},
                      option_row{"Session", {"--api-session-s=10"}, true},
                      option_row{"SessionNonce", {"--api-session-nonce=1"}, true},
                      option_row{"SessionNonceNotAFlag", {"--api-session-nonce=yes"}, false},
                      option_row{"Fault", {"--api-fault=frmPTZTrack:500"}, true},
                      option_row{"FaultUnknownKind", {"--api-fault=frmPTZTrack:boom"}, false},
                      option_row{"Channel", {"--api-channel=1:26:0"}, true},
                      option_row{"ChannelShort", {"--api-channel=1:26"}, false},
                      option_row{"NoValue", {"--api-port"}, false},
                      option_row{"Unknown", {"--api-colour=red"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The parameterised suite is registered under the Rows/ prefix, so this plain test can share its
// name without a clash.
TEST(RecorderApiOptions, ValuesArrive)
{
    recorder_api_options o;
    QString error;
    ASSERT_TRUE(parse_recorder_api_options({"--api-port=0", "--api-user=op", "--api-channels=8",
                                            "--api-channel=7:0:1", "--api-fault=frmX:empty"},
                                           &o, &error));
    EXPECT_EQ(o.user, QString("op"));
    EXPECT_EQ(o.channels, 8);
    ASSERT_EQ(o.channel_settings.size(), 1);
    // Channel indexes count from zero, so 7 is the last of the eight channels asked for.
    EXPECT_EQ(o.channel_settings[0].index, 7);
    EXPECT_EQ(o.faults.value("frmX"), api_fault::empty_body);
}

TEST(RecorderApiStart, BadOptionIsRefused)
{
    QObject parent;
    EXPECT_FALSE(start_recorder_api(&parent, {"prog", "--api-nonsense=1"}));
    // Port 0 lets the system choose a free port, so the accepted case does not depend on one being
    // unused.
    EXPECT_TRUE(start_recorder_api(&parent, {"prog", "--api-port=0"}));
}

struct http_row
{
    const char *name;
    // Turned into a QByteArray as a C string, so a row's bytes end at the first zero byte.
    const char *bytes;
    http_parse_status status;
};

void PrintTo(const http_row &row, std::ostream *os)
{
    *os << row.name;
}

class RecorderApiHttp : public ::testing::TestWithParam<http_row>
{
};

TEST_P(RecorderApiHttp, ParsesRequests)
{
    api_http_request req;
    int consumed = 0;
    // Only the status is compared; the parsed fields and the consumed count are checked in
    // ReadsHeadersAndBody.
    EXPECT_EQ(parse_http_request(QByteArray(GetParam().bytes), &req, &consumed), GetParam().status);
}

// Incomplete means that more bytes could still finish the request: BodyPending announces 5 bytes
// and has 2, HeadPending lacks the blank line. Bad means that no further input helps, as with
// chunked bodies, a negative length, a folded header line or a broken request line.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecorderApiHttp,
    ::testing::Values(
        http_row{"Complete", "POST /digest/a HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
                 http_parse_status::complete},
        http_row{"BodyPending", "POST /digest/a HTTP/1.1\r\nContent-Length: 5\r\n\r\n{}",
                 http_parse_status::incomplete},
        http_row{"HeadPending", "POST /digest/a HTTP/1.1\r\nHost: x\r\n",
                 http_parse_status::incomplete},
        http_row{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                 http_parse_status::bad},
        http_row{"NegativeLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
                 http_parse_status::bad},
        http_row{"FoldedLine", "POST / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", http_parse_status::bad},
        http_row{"NoPath", "POST HTTP/1.1\r\n\r\n", http_parse_status::bad},
        http_row{"NotHttp", "hello world again\r\n\r\n", http_parse_status::bad}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecorderApiHttp, OversizedHeadIsRefused)
{
    api_http_request req;
    int consumed = 0;
    // The head has no closing blank line and is 20 bytes over the limit. It must be refused, not
    // reported as incomplete, or a sender could make the server buffer without end.
    const QByteArray big = "POST / HTTP/1.1\r\nX: " + QByteArray(api_max_head_bytes, 'a');
    EXPECT_EQ(parse_http_request(big, &req, &consumed), http_parse_status::bad);
}

TEST(RecorderApiHttp, ReadsHeadersAndBody)
{
    api_http_request req;
    int consumed = 0;
    // The header name is in lower case and its value has spaces on both sides, so the lookup below
    // needs a case-blind match and trimming. The length of 3 ends the body at "abc".
    const QByteArray bytes =
        "POST /digest/frmX HTTP/1.1\r\nauthorization:  X-Digest a=b \r\nContent-Length: 3\r\n\r\n"
        "abcNEXT";
    ASSERT_EQ(parse_http_request(bytes, &req, &consumed), http_parse_status::complete);
    EXPECT_EQ(req.path, QByteArray("/digest/frmX"));
    EXPECT_EQ(req.header("Authorization"), QByteArray("X-Digest a=b"));
    EXPECT_EQ(req.body, QByteArray("abc"));
    // The four bytes of "NEXT" belong to whatever follows on the connection and must stay
    // unconsumed.
    EXPECT_EQ(consumed, bytes.size() - 4);
}

class RecorderApiPages : public SlinkApiTest
{
protected:
    // Reads the server's state directly, past the client, so a test sees what a request really
    // changed. The index counts from zero, and each call takes a new snapshot.
    QJsonObject channel_state(int index)
    {
        return server().state()["Channels"].toArray()[index].toObject();
    }
};

// Type 1 acts on a preset by its OpCode, 0 to set, 1 to clear and 2 to call, while type 0 lists
// the channel's presets.
TEST_F(RecorderApiPages, PresetsAreSetListedCalledAndCleared)
{
    EXPECT_TRUE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 0}, {"Name", "Door"}, {"No", 5}}));
    EXPECT_TRUE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 0}, {"Name", "Gate"}, {"No", 2}}));
    QJsonObject reply;
    ASSERT_TRUE(call("frmPTZPresetV2", 0, 1, {}, &reply));
    // Preset 5 was stored before preset 2, yet 2 comes first: the list is sorted by number, not by
    // time of entry.
    EXPECT_EQ(reply["PresetList"].toArray(),
              QJsonArray({QJsonObject{{"No", 2}, {"Name", "Gate"}},
                          QJsonObject{{"No", 5}, {"Name", "Door"}}}));
    ASSERT_TRUE(call("frmPTZPresetV2", 0, 0, {}, &reply));
    EXPECT_TRUE(reply["PresetList"].toArray().isEmpty()) << "presets belong to their channel";

    EXPECT_TRUE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 2}, {"Name", "Door"}, {"No", 5}}));
    EXPECT_EQ(channel_state(1)["CurrentPreset"].toInt(), 5);
    EXPECT_TRUE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 1}, {"Name", "Door"}, {"No", 5}}));
    // Preset 5 was cleared one step earlier, so calling it now has to fail. The two requests after
    // it are refused for an empty name and for a number that is too high.
    EXPECT_FALSE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 2}, {"Name", "Door"}, {"No", 5}}));
    EXPECT_FALSE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 0}, {"Name", ""}, {"No", 7}}));
    EXPECT_FALSE(call("frmPTZPresetV2", 1, 1, {{"OpCode", 0}, {"Name", "x"}, {"No", 256}}));
}

// The request type selects the action on a path: 0 reads its points, 1 adds one, 2 clears them, 4
// starts or stops it, 5 lists the names and 6 renames. The steps build on each other, so their
// order matters.
TEST_F(RecorderApiPages, CruisePathsKeepPointsNamesAndRunState)
{
    const QJsonObject point{
        {"CruisePath", 3}, {"PresetNo", 4}, {"PresetName", "Door"}, {"Dwell", 10}, {"Speed", 8}};
    EXPECT_FALSE(call("frmPTZCruise", 4, 0, {{"CruisePath", 3}, {"Run", 1}}))
        << "a path without points does not run";
    EXPECT_TRUE(call("frmPTZCruise", 1, 0, point));
    // The same point is sent twice and gives two entries, so adding appends and does not replace
    // an equal point.
    EXPECT_TRUE(call("frmPTZCruise", 1, 0, point));
    QJsonObject reply;
    ASSERT_TRUE(call("frmPTZCruise", 0, 0, {{"CruisePath", 3}}, &reply));
    ASSERT_EQ(reply["Cruise"].toArray().size(), 2);
    EXPECT_EQ(reply["Cruise"].toArray()[0].toObject()["PresetName"].toString(), QString("Door"));
    EXPECT_EQ(reply["Cruise"].toArray()[0].toObject()["Dwell"].toInt(), 10);

    EXPECT_TRUE(call("frmPTZCruise", 4, 0, {{"CruisePath", 3}, {"Run", 1}}));
    // The state holds the number of the running path, and 0 stands for none, which works because
    // paths count from 1.
    EXPECT_EQ(channel_state(0)["CruiseRunning"].toInt(), 3);
    EXPECT_TRUE(call("frmPTZCruise", 4, 0, {{"CruisePath", 3}, {"Run", 0}}));
    EXPECT_EQ(channel_state(0)["CruiseRunning"].toInt(), 0);

    EXPECT_TRUE(call("frmPTZCruise", 6, 0, {{"No", 3}, {"Name", "Night round"}}));
    ASSERT_TRUE(call("frmPTZCruise", 5, 0, {}, &reply));
    // There is a name for each of the 32 paths, used or not. Path 3 is at index 2, and path 33 is
    // refused further down.
    ASSERT_EQ(reply["NameList"].toArray().size(), 32);
    EXPECT_EQ(reply["NameList"].toArray()[2].toString(), QString("Night round"));

    EXPECT_TRUE(call("frmPTZCruise", 2, 0, {{"CruisePath", 3}}));
    ASSERT_TRUE(call("frmPTZCruise", 0, 0, {{"CruisePath", 3}}, &reply));
    EXPECT_TRUE(reply["Cruise"].toArray().isEmpty());
    EXPECT_FALSE(call("frmPTZCruise", 0, 0, {{"CruisePath", 33}}));
    // Type 3 is not an action of this page and is refused even with a valid path.
    EXPECT_FALSE(call("frmPTZCruise", 3, 0, {{"CruisePath", 1}}));
}

// Here type 3 renames, 0 starts or stops recording by its Run flag, 1 runs the pattern and 2 lists
// the names. These numbers differ from those of the cruise page.
TEST_F(RecorderApiPages, PatternsRecordRunAndRename)
{
    EXPECT_TRUE(call("frmPTZTrack", 3, 2, {{"TrackIndex", 4}, {"Name", "Sweep"}}));
    EXPECT_TRUE(call("frmPTZTrack", 0, 2, {{"TrackIndex", 4}, {"Run", 1}}));
    EXPECT_EQ(channel_state(2)["TrackRecording"].toInt(), 4);
    EXPECT_TRUE(call("frmPTZTrack", 0, 2, {{"TrackIndex", 4}, {"Run", 0}}));
    // As with cruises, 0 means that no pattern is being recorded.
    EXPECT_EQ(channel_state(2)["TrackRecording"].toInt(), 0);
    EXPECT_TRUE(call("frmPTZTrack", 1, 2, {{"TrackIndex", 4}}));
    EXPECT_EQ(channel_state(2)["TrackRunning"].toInt(), 4);
    QJsonObject reply;
    ASSERT_TRUE(call("frmPTZTrack", 2, 2, {}, &reply));
    // Sixteen names, with pattern 4 at index 3; 17 is therefore the first number to be refused.
    ASSERT_EQ(reply["NameList"].toArray().size(), 16);
    EXPECT_EQ(reply["NameList"].toArray()[3].toString(), QString("Sweep"));
    EXPECT_FALSE(call("frmPTZTrack", 1, 2, {{"TrackIndex", 17}}));
}

TEST_F(RecorderApiPages, PtzControlDriveAwayAndBarcode)
{
    // The accepted command is echoed in the channel's state, which is how the next two lines know
    // that it arrived unchanged.
    EXPECT_TRUE(call("frmPTZControl", 1, 3, {{"Cmd", 29}, {"IsStop", 1}, {"Speed", 16}}));
    EXPECT_EQ(channel_state(3)["PtzCmd"].toInt(), 29);
    EXPECT_EQ(channel_state(3)["PtzIsStop"].toInt(), 1);
    EXPECT_FALSE(call("frmPTZControl", 1, 3, {{"Cmd", 17}, {"IsStop", 0}, {"Speed", 5}}));
    // Speed 0 is refused, although 16 was accepted above.
    EXPECT_FALSE(call("frmPTZControl", 1, 3, {{"Cmd", 21}, {"IsStop", 0}, {"Speed", 0}}));
    EXPECT_FALSE(call("frmPTZControl", 1, 3, {{"Cmd", 21}, {"IsStop", true}, {"Speed", 5}}))
        << "flags travel as numbers";

    EXPECT_TRUE(call("frmDriveAway", 1, 0, {{"Start", 1}}));
    EXPECT_EQ(channel_state(0)["DriveAway"].toInt(), 1);

    QJsonObject reply;
    ASSERT_TRUE(call("frmBarcodePara", 0, 0, {}, &reply));
    // The -1 default tells a rule that is reported as off from a key that is absent.
    EXPECT_EQ(reply["EnableRule"].toInt(-1), 0);
    EXPECT_EQ(reply["BarcodeRect"].toArray().size(), 4);
    // Only two keys are written, and reading the page again shows that both were stored.
    EXPECT_TRUE(call("frmBarcodePara", 1, 0, {{"EnableRule", 1}, {"SupportZoom", 1}}));
    ASSERT_TRUE(call("frmBarcodePara", 0, 0, {}, &reply));
    EXPECT_EQ(reply["EnableRule"].toInt(), 1);
    EXPECT_EQ(reply["SupportZoom"].toInt(), 1);

    // Index 4 would be a fifth channel, and the server has its default of four.
    EXPECT_FALSE(call("frmDriveAway", 1, 4, {{"Start", 1}})) << "channel 5 of 4";
    EXPECT_FALSE(call("frmNoSuchPage", 0, 0, {}));
}
