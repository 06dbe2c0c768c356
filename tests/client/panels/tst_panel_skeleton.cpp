// The command skeleton every configuration module shares, over the stand-in
// recorder: start, stop, rights, hide and show, and unknown commands.
#include "panel_fixture.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/device/flink_live_service.h>
#include <client/panels/ConfigWidget.h>
#include <client/video/VideoWnd.h>

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace panel_test {
namespace {

// Sends the shared commands to one module after another and compares the reply, the panel's own
// state and the channel masks seen at the recorder. Requests count channels from 1 and the masks
// from 0, so startOn(3) appears as key 2. The recorder follows a command with a delay, so tests
// wait for the expected masks before they take the next step. A second suite sends a fixed list of
// command codes to each module and uses the log to tell known commands from unknown ones.
struct skeleton_case
{
    const char *name;
    int type;
};

class PanelSkeleton : public panel_test_base, public ::testing::WithParamInterface<skeleton_case>
{
protected:
    void SetUp() override
    {
        // Sixteen channels make 0 and 17 the nearest numbers outside the range, and 16 the last
        // one that can start.
        startRecorder(16);
        createModule(GetParam().type);
    }
};

TEST_P(PanelSkeleton, StartWithoutChannelFails)
{
    const QJsonObject reply = command(CMD_START);
    EXPECT_EQ(reply.value("Result").toInt(), -1);
    // toObject() gives an empty object for a missing key as well, so this holds whether "Data" is
    // empty or absent.
    EXPECT_EQ(reply.value("Data").toObject(), QJsonObject());
    EXPECT_EQ(logCount("Invalid chn: 9998"), 1);
    EXPECT_FALSE(panel->isStarted());
}

TEST_P(PanelSkeleton, StartOutsideTheRecordersChannelsFails)
{
    EXPECT_EQ(startOn(17).value("Result").toInt(), -1);
    EXPECT_EQ(startOn(0).value("Result").toInt(), -1);
    EXPECT_FALSE(panel->isStarted());
}

TEST_P(PanelSkeleton, StartTwiceIsAlreadyStarted)
{
    EXPECT_EQ(startOn(3).value("Result").toInt(), 0);
    // The first start has reached the recorder before the log is cleared, so the line counted
    // below comes from the second start.
    ASSERT_TRUE(waitMasks({{2u, 1u}}));
    clearLog();
    // Repeating a start counts as success; only the log line tells it from a real one.
    EXPECT_EQ(startOn(3).value("Result").toInt(), 0);
    EXPECT_EQ(logCount("Already started."), 1);
    EXPECT_TRUE(panel->isStarted());
}

TEST_P(PanelSkeleton, StartOnAnotherChannelRetargetsWithoutStop)
{
    ASSERT_EQ(startOn(2).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{1u, 1u}}));
    // Taken before the switch, because what matters is that the number does not grow: the map goes
    // from {1: 1} straight to {4: 1}.
    const int stops = recorderStops();
    ASSERT_EQ(startOn(5).value("Result").toInt(), 0);
    EXPECT_TRUE(waitMasks({{4u, 1u}}));
    EXPECT_EQ(recorderStops(), stops);
    EXPECT_EQ(panel->videoWnd()->chn(), 4);
}

// Another view holds the stream service: the panel would never get a frame.
TEST_P(PanelSkeleton, StartWhileTheStreamServiceIsTakenFails)
{
    // The test takes the service itself, with a callback that drops every frame, so the panel's
    // own attempt to start it must fail.
    ASSERT_TRUE(flink_live_service::instance().start(
        [](const kuvo_frame_hdr *, unsigned, flink_stream_id, void *) {}, nullptr, 1));
    clearLog();
    const QJsonObject reply = startOn(2);
    // Released as soon as the reply is in hand; the service is one shared instance, and the retry
    // at the end needs it free.
    flink_live_service::instance().stop();
    EXPECT_EQ(reply.value("Result").toInt(), -1);
    EXPECT_EQ(logCount("Preview stream service start failed."), 1);
    EXPECT_FALSE(panel->isStarted());
    // A failed start must not leave an empty video window on show.
    EXPECT_FALSE(panel->videoWnd()->isVisible());
    // Once the service is free the panel starts.
    EXPECT_EQ(startOn(2).value("Result").toInt(), 0);
    EXPECT_TRUE(waitMasks({{1u, 1u}}));
}

TEST_P(PanelSkeleton, StopWhenIdleIsNotStarted)
{
    const QJsonObject reply = command(CMD_STOP);
    // Stopping an idle panel is no error, just as starting a running one is none.
    EXPECT_EQ(reply.value("Result").toInt(), 0);
    EXPECT_EQ(logCount("Not started."), 1);
}

TEST_P(PanelSkeleton, StopEndsTheStream)
{
    ASSERT_EQ(startOn(1).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{0u, 1u}}));
    EXPECT_EQ(command(CMD_STOP).value("Result").toInt(), 0);
    EXPECT_FALSE(panel->isStarted());
    // An empty map means that no channel is requested any more.
    EXPECT_TRUE(waitMasks({}));
}

TEST_P(PanelSkeleton, UnknownOrMissingCommandGivesEmptyReply)
{
    EXPECT_EQ(command(CMD_MODULE_UNKNOWN), QJsonObject());
    EXPECT_EQ(command(555), QJsonObject());
    // Built by hand because the request must lack "Command" altogether, which is a different case
    // from a code nobody knows.
    EXPECT_EQ(module->handleRequest(QJsonObject{{"Module", mType}}), QJsonObject());
}

TEST_P(PanelSkeleton, ReplyEchoesTheRequest)
{
    // "Seq" has to come back unchanged, but "Data" must not: the reply holds the command's own
    // result there, which is empty for a stop.
    const QJsonObject request{
        {"Module", mType}, {"Command", CMD_STOP}, {"Seq", 7}, {"Data", QJsonObject{{"X", 1}}}};
    const QJsonObject reply = module->handleRequest(request);
    EXPECT_EQ(reply.value("Seq").toInt(), 7);
    EXPECT_EQ(reply.value("Result").toInt(), 0);
    EXPECT_EQ(reply.value("Data").toObject(), QJsonObject());
}

TEST_P(PanelSkeleton, RightsOffAndOnResendTheMap)
{
    ASSERT_EQ(startOn(3).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{2u, 1u}}));
    QJsonObject rights = allRights(16);
    QJsonArray list = rights.value("ChnList").toArray();
    // Index 2 is channel 3, the one being shown.
    list[2] = QJsonObject{{"PlayAuth", false}};
    rights["ChnList"] = list;
    setRights(rights);
    // The channel stays in the map with its low bit and gains the top bit, 1 becoming 0x80000001.
    // Giving the right back restores plain 1.
    EXPECT_TRUE(waitMasks({{2u, 0x80000001u}}));
    setRights(allRights(16));
    EXPECT_TRUE(waitMasks({{2u, 1u}}));
}

TEST_P(PanelSkeleton, ShortRightsListChangesOnlyItsOwnChannels)
{
    ASSERT_EQ(startOn(4).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{3u, 1u}}));
    // The list has one entry, which speaks for channel 1. Channel 4 has none and must keep the
    // right it had.
    setRights(QJsonObject{{"ChnList", QJsonArray{QJsonObject{{"PlayAuth", false}}}}});
    // Read from the panel at once: the recorder already holds this map, so waiting for it there
    // could succeed before a wrong update arrived.
    EXPECT_EQ(panel->channelMap(), (flink_stream_map{{3u, 1u}}));
}

TEST_P(PanelSkeleton, WindowHideAndShowResumesWithoutStart)
{
    ASSERT_EQ(startOn(2).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{1u, 1u}}));
    // Hiding the whole window only pauses the panel, and showing it resumes the same channel.
    // Hiding the panel itself, as the next test does, ends the preview until a new start.
    window->hide();
    EXPECT_FALSE(panel->isStarted());
    EXPECT_TRUE(waitMasks({}));
    window->show();
    EXPECT_TRUE(panel->isStarted());
    EXPECT_TRUE(waitMasks({{1u, 1u}}));
}

TEST_P(PanelSkeleton, AnotherCurrentModuleNeedsANewStart)
{
    ASSERT_EQ(startOn(2).value("Result").toInt(), 0);
    ASSERT_TRUE(waitMasks({{1u, 1u}}));
    panel->setVisible(false);
    EXPECT_TRUE(waitMasks({}));
    panel->setVisible(true);
    EXPECT_FALSE(panel->isStarted());
    ASSERT_EQ(startOn(2).value("Result").toInt(), 0);
    EXPECT_TRUE(waitMasks({{1u, 1u}}));
}

TEST_P(PanelSkeleton, LoginWithMoreChannelsThenStartOnTheLast)
{
    // The panel was made while the recorder reported 4 channels.
    destroyModule();
    // Both are set before the module is created, so the panel begins with four channels and
    // channel 5 is refused.
    setLoginChannels(4);
    setRights(allRights(4));
    createModule(GetParam().type);
    EXPECT_EQ(startOn(5).value("Result").toInt(), -1);
    // The panel is not created again: the start must go by the present channel count, not by the
    // one at creation. The rights still cover four channels, so the plain mask 1 also shows that a
    // channel without an entry is not barred.
    setLoginChannels(16);
    ASSERT_EQ(startOn(16).value("Result").toInt(), 0);
    EXPECT_EQ(panel->channelMap(), (flink_stream_map{{15u, 1u}}));
    EXPECT_TRUE(waitMasks({{15u, 1u}}));
}

// Each TEST_P of PanelSkeleton runs once for every row, so a module added here must pass them all.
const skeleton_case kSkeletonCases[] = {
    {"Encode", MODULE_ENCODE},      {"Lens", MODULE_LENS},
    {"Mosaic", MODULE_MOSAIC},      {"Md", MODULE_MD},
    {"Humanoid", MODULE_HUMANOID},  {"Osd", MODULE_OSD},
    {"MultiOsd", MODULE_MULTI_OSD}, {"VLost", MODULE_VLOST},
    {"VHide", MODULE_VHIDE},        {"ScanCode", MODULE_SCAN_CODE},
};

INSTANTIATE_TEST_SUITE_P(Modules, PanelSkeleton, ::testing::ValuesIn(kSkeletonCases),
                         [](const ::testing::TestParamInfo<skeleton_case> &info) {
                             return std::string(info.param.name);
                         });

// Each module answers the commands of its kind and no other: a command it
// does not have is logged as unknown and gets an empty reply.
struct command_set_case
{
    const char *name;
    int type;
    // The codes the module must recognise; the rest of kEveryCommand must be unknown to it.
    std::vector<int> commands;
};

class PanelCommandSet : public panel_test_base,
                        public ::testing::WithParamInterface<command_set_case>
{
protected:
    void SetUp() override
    {
        startRecorder(4);
        createModule(GetParam().type);
    }
};

// Only codes in this list are tried, so a new command has to be added here to be checked.
// CMD_MODULE_UNKNOWN belongs to no module and must be reported as unknown by each.
const int kEveryCommand[] = {
    CMD_START,         CMD_STOP,         CMD_SET_SPLIT_NUM,
    CMD_NEXT_PAGE,     CMD_PREV_PAGE,    CMD_SEEK,
    CMD_PAUSE,         CMD_STEP,         CMD_SET_SPEED,
    CMD_SET_DIRECTION, CMD_GET_PROGRESS, CMD_SET_OSD_VISIBLE,
    CMD_CLEAR,         CMD_FULL_AREA,    CMD_SWITCH_DIRECTION,
    CMD_SELECT_AREA,   CMD_SET_SCALE,    CMD_SET_MIN_SIZE,
    CMD_SET_CONFIG,    CMD_GET_CONFIG,   CMD_MODULE_UNKNOWN,
};

TEST_P(PanelCommandSet, AnswersExactlyItsCommands)
{
    const std::vector<int> &own = GetParam().commands;
    for (int code : kEveryCommand) {
        clearLog();
        // Sent without data, so a known command may well fail: CMD_START without a channel answers
        // -1. The test asks only whether the command was recognised.
        const QJsonObject reply = command(code);
        const bool has = std::find(own.begin(), own.end(), code) != own.end();
        // The spelling is that of the log line and must match it exactly.
        EXPECT_EQ(logCount(QString("Unknow cmd %1.").arg(code)), has ? 0 : 1) << code;
        if (!has) {
            EXPECT_EQ(reply, QJsonObject()) << code;
        }
    }
}

// These lists must stand above the table that copies them, since objects at namespace scope are
// initialised in the order they are written.
const std::vector<int> kPreviewCommands = {CMD_START, CMD_STOP};
const std::vector<int> kTextCommands = {CMD_START, CMD_STOP, CMD_SET_CONFIG, CMD_GET_CONFIG};
const std::vector<int> kRectCommands = {CMD_START, CMD_STOP, CMD_CLEAR, CMD_SET_CONFIG,
                                        CMD_GET_CONFIG};
const std::vector<int> kAreaRuleCommands = {CMD_START,     CMD_STOP,       CMD_CLEAR,
                                            CMD_FULL_AREA, CMD_SET_CONFIG, CMD_GET_CONFIG};

// The lists differ in small ways: MODULE_VIRTUALLINE can select an area but has no CMD_FULL_AREA,
// and MODULE_PVP takes CMD_SET_MIN_SIZE where the others with CMD_SELECT_AREA take CMD_SET_SCALE.
const command_set_case kCommandSetCases[] = {
    {"Osd", MODULE_OSD, kTextCommands},
    {"Encode", MODULE_ENCODE, kPreviewCommands},
    {"Lens", MODULE_LENS, kPreviewCommands},
    {"Mosaic", MODULE_MOSAIC, kRectCommands},
    {"Md", MODULE_MD, kAreaRuleCommands},
    {"VLost", MODULE_VLOST, kPreviewCommands},
    {"VHide", MODULE_VHIDE, kRectCommands},
    {"VirtualLine",
     MODULE_VIRTUALLINE,
     {CMD_START, CMD_STOP, CMD_CLEAR, CMD_SWITCH_DIRECTION, CMD_SELECT_AREA, CMD_SET_SCALE,
      CMD_SET_CONFIG, CMD_GET_CONFIG}},
    {"Retrograde",
     MODULE_RETROGRADE,
     {CMD_START, CMD_STOP, CMD_CLEAR, CMD_FULL_AREA, CMD_SWITCH_DIRECTION, CMD_SELECT_AREA,
      CMD_SET_SCALE, CMD_SET_CONFIG, CMD_GET_CONFIG}},
    {"Absent",
     MODULE_ABSENT,
     {CMD_START, CMD_STOP, CMD_CLEAR, CMD_FULL_AREA, CMD_SELECT_AREA, CMD_SET_SCALE, CMD_SET_CONFIG,
      CMD_GET_CONFIG}},
    {"Stay", MODULE_STAY, kAreaRuleCommands},
    {"Invasion", MODULE_INVASION, kAreaRuleCommands},
    {"Violation", MODULE_VIOLATION, kAreaRuleCommands},
    {"Humanoid",
     MODULE_HUMANOID,
     {CMD_START, CMD_STOP, CMD_CLEAR, CMD_FULL_AREA, CMD_SELECT_AREA, CMD_SET_SCALE, CMD_SET_CONFIG,
      CMD_GET_CONFIG}},
    {"Pvp",
     MODULE_PVP,
     {CMD_START, CMD_STOP, CMD_CLEAR, CMD_FULL_AREA, CMD_SELECT_AREA, CMD_SET_MIN_SIZE,
      CMD_SET_CONFIG, CMD_GET_CONFIG}},
    {"Plate", MODULE_PLATE, kAreaRuleCommands},
    {"MultiOsd", MODULE_MULTI_OSD, kTextCommands},
    {"ScanCode", MODULE_SCAN_CODE, kRectCommands},
};

INSTANTIATE_TEST_SUITE_P(Modules, PanelCommandSet, ::testing::ValuesIn(kCommandSetCases),
                         [](const ::testing::TestParamInfo<command_set_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace panel_test
