// The live view when the recorder misbehaves: its tiles move again once the
// stream connections recover.
#include "live_fixture.h"

#include <client/video/LiveWidget.h>
#include <client/video/VideoWnd.h>

#include <QElapsedTimer>

using namespace live_test;

namespace {

struct fault_row
{
    const char *name;
    recorder_fault fault;
    int faultSessions; // sessions the fault hits, 0: every one
    int recoverMs;     // generous: tells a frozen view from a recovering one
};

class LiveFault : public live_view_test, public ::testing::WithParamInterface<fault_row>
{
protected:
    recorder_options recorderOptions() const override
    {
        recorder_options o = live_view_test::recorderOptions();
        o.faults.insert(GetParam().fault);
        o.fault_sessions = GetParam().faultSessions;
        o.fault_frame = 30;
        return o;
    }

    // Every shown tile displays frames after the moment the call starts.
    bool allTilesMove(int timeout_ms)
    {
        std::map<VideoWnd *, uint64_t> start;
        for (VideoWnd *t : shownTiles())
            start[t] = framesDisplayed(t);
        return waitEvents(
            [&] {
                for (const auto &s : start) {
                    if (framesDisplayed(s.first) < s.second + 10)
                        return false;
                }
                return true;
            },
            timeout_ms);
    }

    int closedSessions() const
    {
        int n = 0;
        for (const recorder_event &e : recorder.server()->journal())
            n += e.kind == recorder_event::CLOSED ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_P(LiveFault, TilesMoveAgain)
{
    const fault_row &row = GetParam();
    command(CMD_START);
    command(CMD_SET_SPLIT_NUM, {{"SplitNum", 4}});
    ASSERT_TRUE(live->isStarted());
    if (row.fault == recorder_fault::peer_close) {
        // The device ends the first connection a second after its login.
        ASSERT_TRUE(waitEvents([&] { return closedSessions() > 0; }, 10000));
    }
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(allTilesMove(row.recoverMs)) << "after " << t.elapsed() << " ms";
    EXPECT_TRUE(waitPictures());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LiveFault,
    ::testing::Values(fault_row{"PeerClose", recorder_fault::peer_close, 1, 15000},
                      fault_row{"SilenceOfTheFirstSession", recorder_fault::silence, 1, 60000},
                      fault_row{"FrameGap", recorder_fault::frame_gap, 0, 15000}),
    [](const auto &info) { return std::string(info.param.name); });
