// The device-configuration poll and the channel information read from it.
#include "tst_slink_support.h"

#include <client/common/system_util.h>
#include <client/device/slink.h>

#include <support/test_support.h>

#include <QJsonArray>

#include <ostream>

// The names become test-name suffixes at the end of the suite's instantiation, where GoogleTest
// takes only letters, digits and underscores and wants no duplicates. A kind without its own case
// falls to "None", so two such kinds in one instantiation would clash.
const char *fault_name(api_fault f)
{
    switch (f) {
    case api_fault::result_fail:
        return "ResultNotZero";
    case api_fault::empty_body:
        return "EmptyJson";
    case api_fault::not_json:
        return "NotJson";
    case api_fault::status_500:
        return "ServerError";
    default:
        return "None";
    }
}

// GoogleTest picks this overload when it prints a parameter, so a failure shows the kind by name.
void PrintTo(api_fault f, std::ostream *os)
{
    *os << fault_name(f);
}

namespace {

// Requests the server answered with something other than 200 are left out, so the entries are
// polls that got through, in the order the server recorded them.
QVector<api_request_record> answered_polls(recorder_api_server &server)
{
    QVector<api_request_record> out;
    for (const api_request_record &r : server.requests())
        if (r.page == "frmNetDevCFG" && r.status == 200)
            out << r;
    return out;
}

} // namespace

class SlinkPoll : public SlinkApiTest
{
protected:
    recorder_api_options options() const override
    {
        recorder_api_options o;
        // Each entry is channel, protocol type, connection state. Channel 3 is left out on purpose
        // of the list: the row {3, 25, 2} below shows what an unset channel reports.
        o.channel_settings = {{0, 25, 2}, {1, 26, 0}, {2, 0, 2}};
        return o;
    }
    // The poll thread has to end here, while the server is still up; m_api is destroyed only after
    // TearDown.
    void TearDown() override { slink::instance()->stop(); }
};

TEST_F(SlinkPoll, ThreadReadsTheConfigurationEveryFiveSeconds)
{
    slink::install();
    system_util::instance()->start_slink();
    // Two answered polls are the least that gives an interval to measure.
    ASSERT_TRUE(
        test_support::wait_until([&] { return answered_polls(server()).size() >= 2; }, 20000));
    const QVector<api_request_record> polls = answered_polls(server());
    // The times are taken where the requests arrive, so 200 ms of slack covers one poll being
    // delayed more than the next.
    EXPECT_GE(polls[1].received_ms - polls[0].received_ms, slink::poll_interval_ms - 200);

    EXPECT_EQ(slink::instance()->channel_info(1).value("ProtocolType").toInt(), 26);
    EXPECT_EQ(slink::instance()->channel_info(1).value("ConnState").toInt(), 0);

    // A change on the recorder shows after the next poll.
    server().set_channel(1, 25, 2);
    EXPECT_TRUE(test_support::wait_until(
        [] { return slink::instance()->channel_info(1).value("ConnState").toInt() == 2; }, 15000));
}

TEST_F(SlinkPoll, ChannelInfoReadsProtocolTypeAndConnState)
{
    // One poll on the test's own thread is enough here; the poll thread is not started.
    ASSERT_TRUE(slink::instance()->poll_once());
    struct
    {
        int channel, protocol, conn;
    } rows[] = {{0, 25, 2}, {1, 26, 0}, {2, 0, 2}, {3, 25, 2}};
    for (const auto &row : rows) {
        const QJsonObject info = slink::instance()->channel_info(row.channel);
        // The -1 default keeps a missing key apart from a real 0, which channels 1 and 2 report.
        EXPECT_EQ(info.value("ProtocolType").toInt(-1), row.protocol) << row.channel;
        EXPECT_EQ(info.value("ConnState").toInt(-1), row.conn) << row.channel;
        EXPECT_EQ(slink::instance()->channel_protocol_type(row.channel), row.protocol);
    }
}

TEST_F(SlinkPoll, ChannelBeyondTheListIsEmptyAndLogged)
{
    ASSERT_TRUE(slink::instance()->poll_once());
    // With four channels the last valid index is 3, so 4 is the first one past the end; -1 tries
    // the other side.
    for (const int channel : {4, 9, -1}) {
        message_capture log;
        EXPECT_TRUE(slink::instance()->channel_info(channel).isEmpty());
        EXPECT_TRUE(log.contains(QString("chn %1, channel_list 4.").arg(channel)))
            << log.lines().join('\n').toStdString();
        // Without an entry the protocol type falls back to 25 instead of 0 or an error.
        EXPECT_EQ(slink::instance()->channel_protocol_type(channel), 25);
    }
}

// Failed polls of every kind keep the configuration of the last good one.
class SlinkFailedPoll : public SlinkPoll, public ::testing::WithParamInterface<api_fault>
{
};

TEST_P(SlinkFailedPoll, KeepsTheLastGoodConfiguration)
{
    ASSERT_TRUE(slink::instance()->poll_once());
    const QJsonObject good = slink::instance()->device_config();
    ASSERT_EQ(good.value("NetChannelList").toArray().size(), 4);

    // The recorder changes before the fault is set, so a failed poll that still stored something
    // would show 99 where 25 is expected.
    server().set_channel(0, 99, 99);
    server().set_fault("frmNetDevCFG", GetParam());
    EXPECT_FALSE(slink::instance()->poll_once());
    EXPECT_EQ(slink::instance()->device_config(), good);
    EXPECT_EQ(slink::instance()->channel_protocol_type(0), 25);

    // With the fault gone the waiting change comes through, which shows that a failed poll does
    // not block later ones.
    server().set_fault("frmNetDevCFG", api_fault::none);
    ASSERT_TRUE(slink::instance()->poll_once());
    EXPECT_EQ(slink::instance()->channel_protocol_type(0), 99);
}

INSTANTIATE_TEST_SUITE_P(Faults, SlinkFailedPoll,
                         ::testing::Values(api_fault::result_fail, api_fault::empty_body,
                                           api_fault::not_json, api_fault::status_500),
                         [](const auto &info) { return std::string(fault_name(info.param)); });

TEST_F(SlinkPoll, RecorderGoneKeepsTheConfiguration)
{
    ASSERT_TRUE(slink::instance()->poll_once());
    const QJsonObject good = slink::instance()->device_config();
    // Only the login changes. The server keeps running, but the next poll goes to port 1 and gets
    // no answer.
    set_login(1, "admin", "admin"); // nothing listens there
    EXPECT_FALSE(slink::instance()->poll_once());
    EXPECT_EQ(slink::instance()->device_config(), good);
}
