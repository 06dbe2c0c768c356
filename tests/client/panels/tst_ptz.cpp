// The PTZ dialog against the stand-in recorder's API side in this process:
// what each control sends, and the recorder's state afterwards.
#include "ptz_fixture.h"

using namespace ptz_test;

namespace {

struct button_row
{
    // Becomes the last part of the test's name, so it must be unique among the rows.
    const char *name;
    const char *button;
    // The press and the release both send this code, and the recorder reports it as PtzMoving
    // while the move lasts.
    int cmd;
    // "IsStop" of the press: 0 starts a move, 1 an auto scan.
    int pressIsStop;
    // A move stops at the release; a scan goes on with no call until pressed again.
    bool releaseStops;
};

class PtzButtons : public PtzTest, public ::testing::WithParamInterface<button_row>
{
};

TEST_P(PtzButtons, PressAndReleaseSendTheCommandAtTheSpeed)
{
    const button_row &row = GetParam();
    // The dialog takes a zero-based channel and the requests carry a one-based one: 2 here is ch 3
    // in the requests, and 2 again in channelState().
    openDialog(2);
    slider()->setValue(5);
    // Drops whatever the opening sent, so the counts below cover only the press and the release.
    api().clear_requests();
    QPushButton *b = button(row.button);
    ASSERT_NE(b, nullptr);
    QTest::mousePress(b, Qt::LeftButton);
    auto sent = requests("frmPTZControl");
    // Must be an ASSERT, since sent[0] is read next and an empty list has no such element.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].type, 1);
    EXPECT_EQ(sent[0].ch, 3);
    EXPECT_EQ(sent[0].data.value("Cmd").toInt(), row.cmd);
    EXPECT_EQ(sent[0].data.value("IsStop").toInt(), row.pressIsStop);
    EXPECT_EQ(sent[0].data.value("Speed").toInt(), 5);
    if (row.releaseStops) {
        EXPECT_EQ(channelState(2).value("PtzMoving").toInt(), row.cmd);
    }
    QTest::mouseRelease(b, Qt::LeftButton);
    // Nothing was cleared since the press, so the list holds both calls in order: [0] is the press
    // and [1] the release.
    sent = requests("frmPTZControl");
    if (!row.releaseStops) {
        EXPECT_EQ(sent.size(), 1);
        EXPECT_TRUE(channelState(2).value("PtzAutoScan").toBool());
    } else {
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[1].data.value("Cmd").toInt(), row.cmd);
        EXPECT_EQ(sent[1].data.value("IsStop").toInt(), 1);
        EXPECT_EQ(sent[1].data.value("Speed").toInt(), 5);
        EXPECT_EQ(channelState(2).value("PtzMoving").toInt(), 0);
    }
}

TEST_P(PtzButtons, QuickClickWithSlowRepliesEndsStopped)
{
    const button_row &row = GetParam();
    if (!row.releaseStops)
        GTEST_SKIP() << "auto scan has no release";
    openDialog(0);
    api().clear_requests();
    // Each reply is held back 300 ms while the release is due after 50 ms, so the release is
    // handled inside mousePress() below, from the event loop that runs while the press's call
    // waits.
    api().set_stall_ms(300);
    QPushButton *b = button(row.button);
    // The release arrives while the press's call still waits.
    QTimer::singleShot(50, b, [b] { QTest::mouseRelease(b, Qt::LeftButton); });
    QTest::mousePress(b, Qt::LeftButton);
    api().set_stall_ms(0);
    const auto sent = requests("frmPTZControl");
    // Both the order and the end state count: a stop sent ahead of its start, or lost, would leave
    // the channel moving.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].data.value("IsStop").toInt(), 0);
    EXPECT_EQ(sent[1].data.value("IsStop").toInt(), 1);
    EXPECT_EQ(channelState(0).value("PtzMoving").toInt(), 0);
    EXPECT_EQ(channelState(0).value("PtzIsStop").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(All, PtzButtons,
                         ::testing::Values(button_row{"ZoomOut", "btnZoomOut", 11, 0, true},
                                           button_row{"ZoomIn", "btnZoomIn", 12, 0, true},
                                           button_row{"FocusIn", "btnFocusIn", 13, 0, true},
                                           button_row{"FocusOut", "btnFocusOut", 14, 0, true},
                                           button_row{"IrisNear", "btnIrisNear", 15, 0, true},
                                           button_row{"IrisFar", "btnIrisFar", 16, 0, true},
                                           button_row{"Up", "btnTurnUp", 21, 0, true},
                                           button_row{"Down", "btnTurnDown", 22, 0, true},
                                           button_row{"Left", "btnTurnLeft", 23, 0, true},
                                           button_row{"Right", "btnTurnRight", 24, 0, true},
                                           button_row{"LeftUp", "btnLeftUp", 25, 0, true},
                                           button_row{"RightUp", "btnRightUp", 26, 0, true},
                                           button_row{"LeftDown", "btnLeftDown", 27, 0, true},
                                           button_row{"RightDown", "btnRightDown", 28, 0, true},
                                           button_row{"Auto", "btnAuto", 29, 1, false}),
                         [](const ::testing::TestParamInfo<button_row> &info) {
                             // The name ends the full test name, as in
                             // All/PtzButtons.QuickClickWithSlowRepliesEndsStopped/ZoomOut.
                             // GoogleTest takes only letters, digits and underscores here.
                             return std::string(info.param.name);
                         });

TEST_F(PtzTest, SpeedIsKeptPerChannel)
{
    openDialog(0);
    EXPECT_EQ(slider()->value(), 8);
    slider()->setValue(12);
    channelCombo()->setCurrentIndex(1);
    // Channel 1 still shows the initial 8, because the 12 belongs to channel 0 alone.
    EXPECT_EQ(slider()->value(), 8);
    channelCombo()->setCurrentIndex(0);
    EXPECT_EQ(slider()->value(), 12);
    api().clear_requests();
    QTest::mousePress(button("btnTurnUp"), Qt::LeftButton);
    QTest::mouseRelease(button("btnTurnUp"), Qt::LeftButton);
    // value(0) gives a default element if nothing was sent, so the speed reads as 0 and the check
    // fails without a crash.
    EXPECT_EQ(requests("frmPTZControl").value(0).data.value("Speed").toInt(), 12);
}

TEST_F(PtzTest, AutoTwiceScansThenStops)
{
    openDialog(1);
    QPushButton *b = button("btnAuto");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(channelState(1).value("PtzAutoScan").toBool());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(channelState(1).value("PtzAutoScan").toBool());
    const auto sent = requests("frmPTZControl");
    ASSERT_EQ(sent.size(), 2);
    // The scan uses IsStop the other way round from the moves: 1 starts it and 0 ends it.
    EXPECT_EQ(sent[0].data.value("IsStop").toInt(), 1);
    EXPECT_EQ(sent[1].data.value("IsStop").toInt(), 0);
}

// The button's next IsStop depends on a flag that may change only when the recorder accepts the
// call. Had the refused click changed it, the second click would send 0.
TEST_F(PtzTest, FailedAutoRequestLeavesTheFlag)
{
    openDialog(0);
    api().set_fault("frmPTZControl", api_fault::result_fail);
    QTest::mouseClick(button("btnAuto"), Qt::LeftButton);
    // The fault is lifted so that the second click can succeed, and the list is cleared so that
    // value(0) is that click's request.
    api().set_fault("frmPTZControl", api_fault::none);
    api().clear_requests();
    QTest::mouseClick(button("btnAuto"), Qt::LeftButton);
    // Still a start: the refused one changed nothing.
    EXPECT_EQ(requests("frmPTZControl").value(0).data.value("IsStop").toInt(), 1);
    EXPECT_TRUE(channelState(0).value("PtzAutoScan").toBool());
}

TEST_F(PtzTest, ChannelOfTheDialogReachesTheTabs)
{
    openDialog(3);
    EXPECT_EQ(channelCombo()->currentText(), "D4");
    // The second argument picks the request type. Index 3 of the dialog must arrive as ch 4 on
    // each of the three pages.
    const auto presets = requests("frmPTZPresetV2", 0);
    ASSERT_FALSE(presets.isEmpty());
    EXPECT_EQ(presets.last().ch, 4);
    EXPECT_EQ(requests("frmPTZTrack", 2).value(0).ch, 4);
    EXPECT_EQ(requests("frmPTZCruise", 5).value(0).ch, 4);
}

TEST_F(PtzTest, FoldAndUnfoldKeepItOnTheBottomEdge)
{
    openDialog(0);
    // Taken in screen coordinates, because the dialog's own x() and y() are compared with it.
    const QRect main(mMain->mapToGlobal(QPoint(0, 0)), mMain->size());
    // Centred across the window with its lower edge on the window's. With a window 1500 wide at x
    // 100, the folded dialog (500) belongs at x 600 and the unfolded one (1300) at x 200.
    auto expectPlaced = [&](int width) {
        // Lets pending resize and move events finish before the geometry is read.
        QApplication::processEvents();
        EXPECT_EQ(mDialog->width(), width);
        EXPECT_EQ(mDialog->x(), main.x() + (main.width() - width) / 2);
        EXPECT_EQ(mDialog->y(), main.y() + main.height() - mDialog->height());
    };
    expectPlaced(500);
    QTest::mouseClick(base()->detailBtn(), Qt::LeftButton);
    expectPlaced(1300);
    EXPECT_TRUE(advanced()->isVisible());
    // Each state has its own button: the base part's one hides when unfolded, so folding goes
    // through the advanced part's.
    EXPECT_FALSE(base()->detailBtn()->isVisible());
    QTest::mouseClick(advanced()->detailBtn(), Qt::LeftButton);
    expectPlaced(500);
    EXPECT_FALSE(advanced()->isVisible());
}

TEST_F(PtzTest, AfterTheWindowWentTheDialogStaysWhereItIs)
{
    // Goes before the dialog opens, so placeAtBottomCentre() has no window to align with and must
    // leave the position alone.
    mMain.reset();
    openDialog(0);
    mDialog->move(10, 20);
    mDialog->placeAtBottomCentre();
    EXPECT_EQ(mDialog->pos(), QPoint(10, 20));
}

TEST_F(PtzTest, CloseModalDialogsEndsTheDialogAndTheEditor)
{
    api().edit_state([](recorder_api_state &s) { s.channel(0).presets.insert(1, "A"); });
    // Built here and not through openDialog(), because the test needs the return value of exec().
    PtzControlWidget dialog(0, 16, nullptr);
    bool editorSeen = false;
    // Fires inside exec(), whose event loop is the first to run after this point.
    QTimer::singleShot(100, &dialog, [&] {
        dialog.unfold();
        dialog.advancedWidget()->tabButton(1)->click();
        // Set before the click, because the click does not return while the editor is open.
        onModal([&](QWidget *w) {
            editorSeen = qobject_cast<CruiseCfgDialog *>(w) != nullptr;
            // Called with two modal levels open, the editor above the dialog; both must end, or
            // exec() below would not return.
            closeModalDialogs();
        });
        dialog.advancedWidget()->cruiseWidget()->setBtn()->click();
    });
    QElapsedTimer t;
    t.start();
    // 0 is QDialog::Rejected, so the dialog ended as if cancelled.
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(editorSeen);
    EXPECT_LT(t.elapsed(), 10000);
}

} // namespace
