/*
 * Tests how the live view's layout is chosen, paged and published. The fixture writes the channel
 * and tile counts into the global login, builds a default policy on a controller and records every
 * layout the controller signals, so tests can check both the stored layout and how often one was
 * sent. Other tests put a counting policy beside the default one to see which of them holds the
 * role. The last two run the controller into its assertions, which must end the process with code
 * 0.
 */
#include <client/common/device_login.h>
#include <client/video/LiveSplitController.h>
#include <client/video/LiveSplitDefault.h>
#include <client/video/SplitOperations.h>

#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Changes only the two counts and writes the rest of the login back as read. The login is global
// and is not restored afterwards, so each test that depends on the counts sets them first.
void setLogin(int chnNum, int liveNum)
{
    device_login_info info = device_login::get();
    info.ChnNum = chnNum;
    info.LiveNum = liveNum;
    device_login::set(info);
}

std::vector<int> channelsOf(const SplitConfig &config)
{
    std::vector<int> out;
    for (const SplitCell &cell : config.wnds)
        out.push_back(cell.chn);
    return out;
}

// A controller with the live view's policy, recording every published layout.
struct LiveSplit
{
    LiveSplit(int chnNum, int liveNum)
    {
        setLogin(chnNum, liveNum);
        policy = std::make_unique<LiveSplitDefault>(&controller);
        // Connected before activate(), which publishes the first layout; connected later, the
        // recording would miss it.
        QObject::connect(&controller, &LiveSplitController::splitChanged,
                         [this](const SplitConfig &c) { published.push_back(c); });
        policy->activate();
    }
    std::vector<int> shown() const { return channelsOf(controller.splitConfig()); }

    // Declared before the policy, which holds a pointer to it: members are destroyed in reverse
    // order, so the policy goes first.
    LiveSplitController controller{nullptr};
    std::unique_ptr<LiveSplitDefault> policy;
    std::vector<SplitConfig> published;
};

struct PagingRow
{
    const char *name;
    int chnNum;
    int liveNum;
    const char *steps;                   // n = next page, p = previous page
    // Holds one entry more than there are steps: "nnn" needs four pages. A -1 marks a tile without
    // a channel.
    std::vector<std::vector<int>> pages; // the page shown first and after each step
};

void PrintTo(const PagingRow &row, std::ostream *os)
{
    *os << row.name;
}

class LivePaging : public ::testing::TestWithParam<PagingRow>
{
};

} // namespace

TEST_P(LivePaging, WalksThePagesAndWraps)
{
    const PagingRow &row = GetParam();
    LiveSplit split(row.chnNum, row.liveNum);
    ASSERT_EQ(split.shown(), row.pages[0]);
    for (size_t i = 0; row.steps[i]; ++i) {
        if (row.steps[i] == 'n')
            split.controller.nextPage();
        else
            split.controller.prevPage();
        EXPECT_EQ(split.shown(), row.pages[i + 1]) << "after step " << i;
    }
}

// The last page is pulled back to stay full: with ten channels in four tiles, 4 to 7 is followed
// by 6 to 9, not by 8, 9 and two empty tiles. Going back from 2, the start would be -2 and becomes
// 0. A LiveNum of 5 gives six tiles, so the last page of eight channels starts at 8 - 6 = 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, LivePaging,
    ::testing::Values(
        PagingRow{"tenInFourForward",
                  10,
                  4,
                  "nnn",
                  {{0, 1, 2, 3}, {4, 5, 6, 7}, {6, 7, 8, 9}, {0, 1, 2, 3}}},
        PagingRow{"tenInFourBackward",
                  10,
                  4,
                  "ppp",
                  {{0, 1, 2, 3}, {6, 7, 8, 9}, {2, 3, 4, 5}, {0, 1, 2, 3}}},
        PagingRow{"threeInFour", 3, 4, "np", {{0, 1, 2, -1}, {0, 1, 2, -1}, {0, 1, 2, -1}}},
        PagingRow{"countFittedFromLiveNum", 8, 5, "n", {{0, 1, 2, 3, 4, 5}, {2, 3, 4, 5, 6, 7}}}),
    [](const ::testing::TestParamInfo<PagingRow> &info) { return std::string(info.param.name); });

TEST(LiveSplitDefaultTest, ToggleSingleShowsTheTileAloneAndReturnsToItsPage)
{
    LiveSplit split(16, 4);
    split.controller.nextPage();
    split.controller.nextPage();
    ASSERT_EQ(split.shown(), (std::vector<int>{8, 9, 10, 11}));

    // The argument is a tile index, not a channel: tile 2 of the page 8 to 11 holds channel 10.
    // The way back uses 0, the only tile left.
    split.policy->toggleSingle(2);
    EXPECT_EQ(split.shown(), std::vector<int>{10});
    EXPECT_EQ(split.controller.splitConfig().grid, QSize(1, 1));

    split.policy->toggleSingle(0);
    EXPECT_EQ(split.shown(), (std::vector<int>{8, 9, 10, 11}));
}

TEST(LiveSplitDefaultTest, ChangesCountOnlyToSupportedOnes)
{
    LiveSplit split(16, 16);
    split.controller.setSplitNum(4);
    split.controller.nextPage();
    const size_t before = split.published.size();

    test_support::message_capture messages;
    split.controller.setSplitNum(5);
    EXPECT_EQ(messages.of(QtWarningMsg), QStringList{"Invalid split num 5."});
    split.controller.setSplitNum(4);
    // Neither the refused 5 nor the 4 already in use may publish anything.
    EXPECT_EQ(split.published.size(), before);

    split.controller.setSplitNum(9);
    // The larger layout keeps the first channel of the page, 4, because 4 + 9 = 13 still fits
    // within 16 channels.
    EXPECT_EQ(split.shown(), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(LiveSplitControllerTest, PublishesARepeatedLayoutOnce)
{
    LiveSplit split(3, 4);
    ASSERT_EQ(split.published.size(), 1u);
    split.controller.nextPage(); // the same single page
    split.policy->apply();
    EXPECT_EQ(split.published.size(), 1u);
}

TEST(LiveSplitControllerTest, ReceiversSeeTheNewLayoutBeforeItIsStored)
{
    setLogin(8, 4);
    LiveSplitController controller(nullptr);
    LiveSplitDefault policy(&controller);
    std::vector<std::vector<int>> heldDuringSignal;
    QObject::connect(&controller, &LiveSplitController::splitChanged, [&](const SplitConfig &) {
        heldDuringSignal.push_back(channelsOf(controller.splitConfig()));
    });
    policy.activate();
    policy.nextPage();
    ASSERT_EQ(heldDuringSignal.size(), 2u);
    // The signal goes out before the controller stores the layout, so a receiver has to use the
    // signal's argument; splitConfig() still returns the previous one, here without any cells.
    EXPECT_TRUE(heldDuringSignal[0].empty());
    EXPECT_EQ(heldDuringSignal[1], (std::vector<int>{0, 1, 2, 3}));
}

namespace {

// A policy of a chosen type that counts how often it lost the role.
class CountingOps : public SplitOperations
{
public:
    explicit CountingOps(int type) : mType(type) {}
    // Counts both ways of losing the role: being displaced by a higher type and being refused
    // while one holds it.
    void deactivate() override { ++deactivations; }
    void setSplitNum(int) override { ++calls; }
    void prevPage() override { ++calls; }
    void nextPage() override { ++calls; }
    void toggleSingle(int) override {}
    int type() override { return mType; }

    int deactivations = 0;
    int calls = 0;

private:
    int mType;
};

} // namespace

TEST(LiveSplitControllerTest, AHigherTypeHoldsTheRoleAndLowerOnesAreTurnedAway)
{
    setLogin(8, 4);
    LiveSplitController controller(nullptr);
    LiveSplitDefault live(&controller);
    live.activate();
    CountingOps middle(1);
    CountingOps higher(2);
    ASSERT_TRUE(controller.setSplit(&middle, buildSplitConfig({4})));
    ASSERT_TRUE(controller.setSplit(&higher, buildSplitConfig({5})));
    EXPECT_EQ(middle.deactivations, 1);

    // Lower types are refused and told so; their layouts do not show.
    live.nextPage();
    EXPECT_FALSE(controller.setSplit(&middle, buildSplitConfig({6})));
    EXPECT_EQ(middle.deactivations, 2);
    EXPECT_EQ(channelsOf(controller.splitConfig()), std::vector<int>{5});

    // Page commands go to the policy holding the role.
    controller.nextPage();
    controller.prevPage();
    controller.setSplitNum(4);
    EXPECT_EQ(higher.calls, 3);
    EXPECT_EQ(higher.deactivations, 0);
}

TEST(LiveSplitControllerTest, RegistersOnlyKnownTypes)
{
    LiveSplitController controller(nullptr);
    // Types 0 to 2 are used by the other tests; 3 is the first one refused, with the same message
    // as a null policy.
    CountingOps tooHigh(3);
    test_support::message_capture messages;
    controller.registerOps(nullptr);
    controller.registerOps(&tooHigh);
    EXPECT_EQ(messages.criticals(), (QStringList{"Invalid param.", "Invalid param."}));
}

TEST(LiveSplitControllerTest, PagingWithoutAPolicyEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    LiveSplitController controller(nullptr);
    // The process has to leave through a normal exit with code 0, not an abort, after writing the
    // condition to stderr. The brackets are escaped because the expected text is a regular
    // expression.
    EXPECT_EXIT(controller.nextPage(), ::testing::ExitedWithCode(0),
                "ASSERT!\n >Condition: mSplitOps\\[mCurrOpsType\\] != NULL");
}

TEST(LiveSplitControllerTest, AnInvalidLayoutEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    LiveSplitController controller(nullptr);
    CountingOps ops(0);
    SplitConfig broken = buildSplitConfig({0, 1, 2, 3});
    // Removing one cell leaves the list one short of the layout it was built for, which is what
    // the validity check must catch.
    broken.wnds.pop_back();
    EXPECT_EXIT(controller.setSplit(&ops, broken), ::testing::ExitedWithCode(0),
                "ASSERT!\n >Condition: validSplitConfig\\(splitConfig\\)");
}
