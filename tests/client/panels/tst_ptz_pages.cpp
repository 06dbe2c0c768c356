// The PTZ dialog's preset, pattern and cruise-path pages against the
// stand-in recorder's API side.
#include "ptz_fixture.h"

#include <support/message_capture.h>

#include <QStringList>
#include <QValidator>

using namespace ptz_test;

namespace {

// Critical lines logged while it lives.
class critical_log
{
public:
    // Counts the lines that contain the text anywhere, so a prefix or suffix in the log line does
    // not matter.
    int count(const QString &text) const { return mLog.criticals().filter(text).size(); }

private:
    test_support::message_capture mLog;
};

class PtzPages : public PtzTest
{
protected:
    // The three pages sit in the advanced part, so the dialog is unfolded before a test touches
    // them. The channel is zero-based.
    void openPages(int chn)
    {
        openDialog(chn);
        mDialog->unfold();
        QApplication::processEvents();
    }
    PtzPresetWidget *presets() const { return advanced()->presetWidget(); }
    PtzTrailWidget *trail() const { return advanced()->trailWidget(); }
    PtzCruiseWidget *cruise() const { return advanced()->cruiseWidget(); }
    // Tab 0 is the presets, which show first, 1 the cruise paths and 2 the patterns.
    void showTab(int i)
    {
        advanced()->tabButton(i)->click();
        QApplication::processEvents();
    }
    // Writes straight into the recorder's state, numbering from 0: a count of 3 gives P0, P1 and
    // P2. The dialog is not told, so seed before the channel is loaded.
    void seedPresets(int chn, int count)
    {
        api().edit_state([chn, count](recorder_api_state &s) {
            for (int i = 0; i < count; ++i)
                s.channel(chn).presets.insert(i, QString("P%1").arg(i));
        });
    }
    // The recorder's presets as number to name, with the number as a string because JSON keys are
    // strings. A preset without a name still has an entry, so an empty map means that none is
    // stored.
    QJsonObject presetMap(int chn)
    {
        QJsonObject m;
        for (const QJsonValue &v : channelState(chn).value("PresetList").toArray())
            m.insert(QString::number(v.toObject().value("No").toInt()), v.toObject().value("Name"));
        return m;
    }
};

TEST_F(PtzPages, SetCallAndClearAPreset)
{
    openPages(0);
    presets()->numberEdit()->setText("5");
    presets()->nameEdit()->setText("Door");
    presets()->setBtn()->click();
    EXPECT_EQ(presetMap(0), (QJsonObject{{"5", "Door"}}));
    const auto set = requests("frmPTZPresetV2", 1);
    ASSERT_EQ(set.size(), 1);
    // OpCode 0 stores a preset, 1 clears it and 2 calls it; all three go out as request type 1.
    EXPECT_EQ(set[0].data, (QJsonObject{{"OpCode", 0}, {"Name", "Door"}, {"No", 5}}));
    // Rows hold the stored presets from the top, not one row per number: preset 5 is the only one
    // and so takes row 0. Reloading the table must also leave 5 in the number field, since Call
    // and Clear below work from it.
    EXPECT_TRUE(presets()->table()->item(0, 0)->isSelected());
    EXPECT_EQ(presets()->numberEdit()->text(), "5");

    presets()->runBtn()->click();
    EXPECT_EQ(channelState(0).value("CurrentPreset").toInt(), 5);
    presets()->clearBtn()->click();
    EXPECT_TRUE(presetMap(0).isEmpty());
    // Clearing empties the cell but keeps its item, so item(0, 0) can still be read.
    EXPECT_TRUE(presets()->table()->item(0, 0)->text().isEmpty());
}

struct missing_row
{
    const char *name;
    const char *number;
    const char *text;
};

class PtzPresetMissing : public PtzPages, public ::testing::WithParamInterface<missing_row>
{
};

TEST_P(PtzPresetMissing, PromptsAndSendsNothing)
{
    openPages(0);
    presets()->numberEdit()->setText(GetParam().number);
    presets()->nameEdit()->setText(GetParam().text);
    api().clear_requests();
    bool prompted = false;
    // Has to be waiting before the click: the prompt is modal, and the click returns only after it
    // closes.
    onModal([&](QWidget *w) {
        prompted = true;
        closeModalDialogs();
        Q_UNUSED(w);
    });
    presets()->setBtn()->click();
    EXPECT_TRUE(prompted);
    // Type 1 covers storing, clearing and calling, so an empty list means the presets were not
    // touched.
    EXPECT_TRUE(requests("frmPTZPresetV2", 1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(All, PtzPresetMissing,
                         ::testing::Values(missing_row{"NoNumber", "", "Door"},
                                           missing_row{"NoName", "5", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

class PtzPresetProtocolZero : public PtzPages
{
protected:
    // This setting is the only difference from PtzPages. With it a missing preset number is sent
    // as 0 instead of prompting, and the cruise editor offers presets by name only.
    QVector<api_channel_setting> channelSettings() const override { return {{0, 0, 2}}; }
};

TEST_F(PtzPresetProtocolZero, SetWithoutNumberSendsZero)
{
    openPages(0);
    presets()->nameEdit()->setText("Gate");
    presets()->setBtn()->click();
    // The -1 tells a missing number from a real 0; plain toInt() would give 0 for both.
    EXPECT_EQ(requests("frmPTZPresetV2", 1).value(0).data.value("No").toInt(-1), 0);
    EXPECT_EQ(presetMap(0), (QJsonObject{{"0", "Gate"}}));
}

struct number_row
{
    const char *name;
    int productType;
    const char *text;
    bool accepted;
};

class PtzPresetNumber : public PtzPages, public ::testing::WithParamInterface<number_row>
{
protected:
    // The product type decides the highest preset number: 15 for type 2 and 255 for type 0.
    int productType() const override { return GetParam().productType; }
};

TEST_P(PtzPresetNumber, ValidatorFollowsTheProduct)
{
    openPages(0);
    QString text = GetParam().text;
    int pos = 0;
    const QValidator *v = presets()->numberEdit()->validator();
    ASSERT_NE(v, nullptr);
    // Anything but Acceptable counts as refused, so a number the validator only tolerates during
    // typing is refused here too.
    EXPECT_EQ(v->validate(text, pos) == QValidator::Acceptable, GetParam().accepted);

    // Typed as a user types it: the validator lets a number beyond the range
    // stand while it is typed, and Set must not send it.
    presets()->numberEdit()->clear();
    // Key events pass through the validator, while setText() would bypass it.
    QTest::keyClicks(presets()->numberEdit(), GetParam().text);
    // Makes sure that every digit stood. If one were swallowed, "256" would become "25" and Set
    // would rightly send it.
    ASSERT_EQ(presets()->numberEdit()->text(), GetParam().text);
    presets()->nameEdit()->setText("Door");
    api().clear_requests();
    // Only where a prompt must come: a waiting hook would take a later
    // test's window.
    bool prompted = false;
    if (!GetParam().accepted)
        onModal([&](QWidget *) {
            prompted = true;
            closeModalDialogs();
        });
    presets()->setBtn()->click();
    const auto sent = requests("frmPTZPresetV2", 1);
    if (GetParam().accepted) {
        ASSERT_EQ(sent.size(), 1);
        // The -1 keeps a request without a number from passing as a number.
        EXPECT_EQ(sent[0].data.value("No").toInt(-1), QString(GetParam().text).toInt());
        EXPECT_FALSE(prompted);
    } else {
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_TRUE(prompted);
    }
}

// For each product there is the last number accepted, the first one refused, and the largest of
// the same length (99 or 999), which can still be typed in full.
INSTANTIATE_TEST_SUITE_P(All, PtzPresetNumber,
                         ::testing::Values(number_row{"Small15", 2, "15", true},
                                           number_row{"Small16", 2, "16", false},
                                           number_row{"Small99", 2, "99", false},
                                           number_row{"Other255", 0, "255", true},
                                           number_row{"Other256", 0, "256", false},
                                           number_row{"Other300", 0, "300", false},
                                           number_row{"Other999", 0, "999", false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct by_number_row
{
    const char *name;
    bool call; // else clear
    int opCode;
};

class PtzPresetByNumber : public PtzPages, public ::testing::WithParamInterface<by_number_row>
{
};

// A preset the recorder keeps without a name is still called and cleared.
TEST_P(PtzPresetByNumber, GoesByNumberWithoutAName)
{
    // QString() is the missing name; the recorder still lists the preset under 7.
    api().edit_state([](recorder_api_state &s) { s.channel(0).presets.insert(7, QString()); });
    openPages(0);
    presets()->numberEdit()->setText("7");
    // Emptied so that only the number can identify the preset.
    presets()->nameEdit()->clear();
    api().clear_requests();
    (GetParam().call ? presets()->runBtn() : presets()->clearBtn())->click();
    const auto sent = requests("frmPTZPresetV2", 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].data.value("OpCode").toInt(-1), GetParam().opCode);
    EXPECT_EQ(sent[0].data.value("No").toInt(-1), 7);
    if (GetParam().call)
        EXPECT_EQ(channelState(0).value("CurrentPreset").toInt(), 7);
    else
        EXPECT_TRUE(presetMap(0).isEmpty());
}

TEST_P(PtzPresetByNumber, OutsideTheRangeSendsNothing)
{
    openPages(0);
    // setText() bypasses the validator, so 300 stands in the field although it is beyond the range
    // of either product.
    presets()->numberEdit()->setText("300");
    // A name is given so that the prompt can only be about the number.
    presets()->nameEdit()->setText("Door");
    api().clear_requests();
    bool prompted = false;
    onModal([&](QWidget *) {
        prompted = true;
        closeModalDialogs();
    });
    (GetParam().call ? presets()->runBtn() : presets()->clearBtn())->click();
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(requests("frmPTZPresetV2", 1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(All, PtzPresetByNumber,
                         ::testing::Values(by_number_row{"Call", true, 2},
                                           by_number_row{"Clear", false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The recorder holds numbers 0 to 299 and the table stops at 256 rows, so the last row, 255, shows
// preset 255 and the other 44 are left out.
TEST_F(PtzPages, ThreeHundredPresetsFill256Rows)
{
    seedPresets(0, 300);
    openPages(0);
    presets()->setVisible(true);
    EXPECT_EQ(presets()->table()->rowCount(), 256);
    EXPECT_EQ(presets()->table()->item(255, 0)->text(), "255");
}

TEST_F(PtzPages, ChannelSwitchSelectsRowZero)
{
    seedPresets(2, 5);
    openPages(0);
    channelCombo()->setCurrentIndex(2);
    EXPECT_TRUE(presets()->table()->item(0, 0)->isSelected());
    // Row 2 is checked because the channel's index is 2 as well: a row taken from the channel
    // would be this one.
    EXPECT_FALSE(presets()->table()->item(2, 0)->isSelected());
    EXPECT_EQ(presets()->numberEdit()->text(), "0");
}

struct name_row
{
    const char *name;
    QString typed; // typed one character at a time at the end
    QString kept;
};

class PtzPresetName : public PtzPages, public ::testing::WithParamInterface<name_row>
{
};

TEST_P(PtzPresetName, NameStopsAt28Bytes)
{
    openPages(0);
    LineEdit *edit = presets()->nameEdit();
    edit->setFocus();
    // Typed one whole character at a time, as an input method inserts it.
    const QVector<uint> chars = GetParam().typed.toUcs4();
    // toUcs4() joins a surrogate pair into one value, so an emoji goes in as a single insert;
    // going by QChar would insert it in halves.
    for (uint c : chars)
        edit->insert(QString::fromUcs4(&c, 1));
    EXPECT_EQ(edit->text(), GetParam().kept);
    EXPECT_LE(edit->text().toUtf8().size(), 28);
}

// The limit counts UTF-8 bytes, not characters, and a character that does not fit whole is
// dropped. Of the twelve three-byte characters nine stay (27 bytes), since a tenth would make 30.
INSTANTIATE_TEST_SUITE_P(
    All, PtzPresetName,
    ::testing::Values(
        name_row{"Ascii", QString(30, 'a'), QString(28, 'a')},
        name_row{"ThreeByte", QString(12, QChar(0x95e8)), QString(9, QChar(0x95e8))},
        // 8 three-byte characters (24 bytes) and ASCII: 4 more fit.
        name_row{"Mixed", QString(8, QChar(0x95e8)) + "abcdef", QString(8, QChar(0x95e8)) + "abcd"},
        // Four-byte characters (surrogate pairs) go whole: 7 fit.
        name_row{"Surrogates", QString::fromUcs4(U"😀😀😀😀😀😀😀😀"), QString::fromUcs4(U"😀😀😀😀😀😀😀")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PtzPages, RecordOnRowThreeNamesAndStartsIt)
{
    openPages(0);
    showTab(2);
    api().clear_requests();
    trail()->table()->setCurrentCell(3, 0);
    // setCurrentCell() moves the current cell without emitting cellClicked, so the signal a user's
    // click would give is emitted by hand.
    emit trail()->table()->cellClicked(3, 0);
    trail()->recordBtn()->click();
    const auto renames = requests("frmPTZTrack", 3);
    ASSERT_EQ(renames.size(), 1);
    // Rows count from 0 and patterns from 1, so row 3 is TrackIndex 4 and gets the default name
    // with that number.
    EXPECT_EQ(renames[0].data, (QJsonObject{{"TrackIndex", 4}, {"Name", "轨迹4"}}));
    const auto rec = requests("frmPTZTrack", 0);
    ASSERT_EQ(rec.size(), 1);
    // Run 1 starts the recording and Run 0 ends it.
    EXPECT_EQ(rec[0].data, (QJsonObject{{"TrackIndex", 4}, {"Run", 1}}));
    EXPECT_EQ(channelState(0).value("TrackRecording").toInt(), 4);
    // The label is how the page shows its recording flag: it offers to stop while a pattern
    // records and to start otherwise.
    EXPECT_EQ(trail()->recordBtn()->text(), "停止记录");

    trail()->recordBtn()->click();
    EXPECT_EQ(channelState(0).value("TrackRecording").toInt(), 0);
    EXPECT_EQ(trail()->recordBtn()->text(), "开始记录");
    trail()->runBtn()->click();
    EXPECT_EQ(channelState(0).value("TrackRunning").toInt(), 4);
}

TEST_F(PtzPages, StopEndsThePatternThatRecordsWhicheverRowIsSelected)
{
    openPages(0);
    showTab(2);
    trail()->table()->setCurrentCell(3, 0);
    emit trail()->table()->cellClicked(3, 0);
    trail()->recordBtn()->click();
    ASSERT_EQ(channelState(0).value("TrackRecording").toInt(), 4);

    // The selection moves to pattern 6 while pattern 4 still records; the next press must end 4.
    trail()->table()->setCurrentCell(5, 0);
    emit trail()->table()->cellClicked(5, 0);
    api().clear_requests();
    trail()->recordBtn()->click();
    const auto renames = requests("frmPTZTrack", 3);
    ASSERT_EQ(renames.size(), 1);
    // Stopping sends a name too, and it must go to the recorded pattern, not to the selected one.
    EXPECT_EQ(renames[0].data.value("TrackIndex").toInt(), 4);
    const auto rec = requests("frmPTZTrack", 0);
    ASSERT_EQ(rec.size(), 1);
    EXPECT_EQ(rec[0].data, (QJsonObject{{"TrackIndex", 4}, {"Run", 0}}));
    EXPECT_EQ(channelState(0).value("TrackRecording").toInt(), 0);
    EXPECT_EQ(trail()->recordBtn()->text(), "开始记录");
    // Row 5 keeps its empty name, so the selected pattern was not named by mistake.
    EXPECT_TRUE(trail()->table()->item(5, 1)->text().isEmpty());
}

TEST_F(PtzPages, TwentyPatternNamesFill16RowsAndSendNoRename)
{
    // The recorder reports T1 to T20, more than the table has rows for; row 15 ends with T16 and
    // the last four are dropped.
    api().edit_state([](recorder_api_state &s) {
        s.channel(0).track_names.clear();
        for (int i = 0; i < 20; ++i)
            s.channel(0).track_names << QString("T%1").arg(i + 1);
    });
    openPages(0);
    showTab(2);
    EXPECT_EQ(trail()->table()->rowCount(), 16);
    EXPECT_EQ(trail()->table()->item(15, 1)->text(), "T16");
    // Filling the table changes its cells just as an edit does, and must not go back to the
    // recorder as type 3 renames.
    EXPECT_TRUE(requests("frmPTZTrack", 3).isEmpty());
}

TEST_F(PtzPages, RecordingFlagIsPerChannel)
{
    openPages(0);
    showTab(2);
    // Started without a click on any row, on channel 0. The label then has to follow the channel:
    // start on channel 1, and stop again on the way back.
    trail()->recordBtn()->click();
    channelCombo()->setCurrentIndex(1);
    EXPECT_EQ(trail()->recordBtn()->text(), "开始记录");
    channelCombo()->setCurrentIndex(0);
    EXPECT_EQ(trail()->recordBtn()->text(), "停止记录");
}

TEST_F(PtzPages, FailedRecordLeavesTheFlag)
{
    openPages(0);
    showTab(2);
    // The fault covers every frmPTZTrack call, the naming as well as the start, and the label must
    // stay on start.
    api().set_fault("frmPTZTrack", api_fault::result_fail);
    trail()->recordBtn()->click();
    EXPECT_EQ(trail()->recordBtn()->text(), "开始记录");
}

TEST_F(PtzPages, FailingPatternListOnChannelSwitchSendsNoRename)
{
    openPages(0);
    showTab(2);
    // Set after the page has loaded, so it is the name list of the new channel that fails. The
    // page must neither write names back nor disappear.
    api().set_fault("frmPTZTrack", api_fault::result_fail);
    api().clear_requests();
    channelCombo()->setCurrentIndex(1);
    EXPECT_TRUE(requests("frmPTZTrack", 3).isEmpty());
    EXPECT_TRUE(trail()->isVisible());
}

TEST_F(PtzPages, EditingACruiseNameSendsOneRename)
{
    openPages(0);
    showTab(1);
    // Switching there and back reloads the name column twice. Those changes come from code and
    // must send no rename, unlike the edit below.
    channelCombo()->setCurrentIndex(1);
    channelCombo()->setCurrentIndex(0);
    EXPECT_TRUE(requests("frmPTZCruise", 6).isEmpty());
    // Changing the item's text raises the table's change signal, as a finished edit by the user
    // would. Row 4 is path number 5.
    cruise()->table()->item(4, 1)->setText("Hall");
    const auto renames = requests("frmPTZCruise", 6);
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].data, (QJsonObject{{"No", 5}, {"Name", "Hall"}}));
    EXPECT_EQ(channelState(0).value("Cruises").toArray().at(4).toObject().value("Name"), "Hall");
}

TEST_F(PtzPages, RefusedCruiseRenameIsLogged)
{
    openPages(0);
    showTab(1);
    // Made before the failing call, so that it is already capturing when the line is written.
    critical_log log;
    api().set_fault("frmPTZCruise", api_fault::result_fail);
    cruise()->table()->item(4, 1)->setText("Hall");
    // The rename is sent within setText(), so the fault can be lifted straight after it.
    api().set_fault("frmPTZCruise", api_fault::none);
    EXPECT_EQ(log.count("SET_CRUISE_NAME failed."), 1);
}

// Runs the editor of the focused path with body, then its Exit button.
void runEditor(PtzCruiseWidget *page, const std::function<void(CruiseCfgDialog *)> &body)
{
    // Set before the click at the end, which returns only when the editor has closed. The hook
    // therefore does all the work inside the editor's modal loop.
    onModal([body](QWidget *w) {
        auto *dialog = qobject_cast<CruiseCfgDialog *>(w);
        // Some other modal window came up, such as a prompt. It is closed so that the click can
        // return; body does not run, and the caller's checks show it.
        if (!dialog) {
            closeModalDialogs();
            return;
        }
        // A caller that only wants to open and leave the editor passes nullptr, which makes an
        // empty function.
        if (body)
            body(dialog);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "退出")
                b->click();
    });
    page->setBtn()->click();
}

// Finds a button by its visible text, since the editor's buttons are not reached through accessors
// here. Gives nullptr if no button has that text.
QPushButton *editorButton(CruiseCfgDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST_F(PtzPages, ClosingPathThreeWithPointsNamesItOnce)
{
    // Index 2 holds the points of path 3, which is also table row 2.
    api().edit_state([](recorder_api_state &s) {
        s.channel(0).cruise_points[2].append({1, "A", 5, 8});
    });
    openPages(0);
    showTab(1);
    // Selects the path that Set will open; without it the editor would work on the first row.
    emit cruise()->table()->cellClicked(2, 0);
    api().clear_requests();
    runEditor(cruise(), nullptr);
    const auto renames = requests("frmPTZCruise", 6);
    // Exactly one: the default name is also written into the table, and that change must not send
    // a second rename.
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0].data, (QJsonObject{{"No", 3}, {"Name", "巡航3"}}));
    EXPECT_EQ(cruise()->table()->item(2, 1)->text(), "巡航3");
}

// The counterpart of the test above: a path is named on closing only if it has points.
TEST_F(PtzPages, ClosingAPathWithoutPointsSendsNothing)
{
    openPages(0);
    showTab(1);
    api().clear_requests();
    runEditor(cruise(), nullptr);
    EXPECT_TRUE(requests("frmPTZCruise", 6).isEmpty());
    EXPECT_TRUE(cruise()->table()->item(0, 1)->text().isEmpty());
}

TEST_F(PtzPages, EditorAddsAPointByNumberAndDeletes)
{
    seedPresets(0, 3);
    openPages(0);
    showTab(1);
    int shown = -1;
    runEditor(cruise(), [&](CruiseCfgDialog *d) {
        d->presetNoCombo()->setCurrentIndex(2);
        // The number and name boxes move together, so picking number 2 also picks P2.
        EXPECT_EQ(d->presetNameCombo()->currentIndex(), 2);
        d->dwellCombo()->setCurrentText("7");
        editorButton(d, "增加")->click();
        // Read here because the editor is only at hand inside the callback.
        shown = d->pointCount();
    });
    EXPECT_EQ(shown, 1);
    const auto add = requests("frmPTZCruise", 1);
    ASSERT_EQ(add.size(), 1);
    // No row was clicked, so this is path 1. The preset and the dwell are the ones chosen above,
    // and Speed 1 is what the untouched box gives.
    EXPECT_EQ(
        add[0].data,
        (QJsonObject{
            {"CruisePath", 1}, {"PresetNo", 2}, {"PresetName", "P2"}, {"Dwell", 7}, {"Speed", 1}}));
    // Opens the editor a second time, so the point it deletes has come back from the recorder. No
    // row is picked first.
    runEditor(cruise(), [](CruiseCfgDialog *d) { editorButton(d, "删除")->click(); });
    EXPECT_EQ(requests("frmPTZCruise", 2).size(), 1);
    EXPECT_TRUE(channelState(0)
                    .value("Cruises")
                    .toArray()
                    .at(0)
                    .toObject()
                    .value("Points")
                    .toArray()
                    .isEmpty());
}

TEST_F(PtzPresetProtocolZero, EditorAddsAPointByName)
{
    // Numbers 4 and 9 differ from their places 0 and 1 in the list, so sending the index instead
    // of the preset's number would show.
    api().edit_state([](recorder_api_state &s) {
        s.channel(0).presets.insert(4, "Door");
        s.channel(0).presets.insert(9, "Gate");
    });
    openDialog(0);
    mDialog->unfold();
    advanced()->tabButton(1)->click();
    PtzCruiseWidget *page = advanced()->cruiseWidget();
    runEditor(page, [](CruiseCfgDialog *d) {
        EXPECT_FALSE(d->presetNoCombo()->isVisible());
        EXPECT_TRUE(d->presetNameCombo()->isVisible());
        // Index 1 is Gate, and the request must carry its number, 9.
        d->presetNameCombo()->setCurrentIndex(1);
        editorButton(d, "增加")->click();
    });
    const auto add = requests("frmPTZCruise", 1);
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add[0].data.value("PresetNo").toInt(), 9);
    EXPECT_EQ(add[0].data.value("PresetName").toString(), "Gate");
}

TEST_F(PtzPages, FortyPointsShow32RowsAndDeleteSends)
{
    api().edit_state([](recorder_api_state &s) {
        for (int i = 0; i < 40; ++i)
            s.channel(0).cruise_points[0].append({i, "P", 1, 8});
    });
    openPages(0);
    showTab(1);
    int count = 0;
    QString last;
    runEditor(cruise(), [&](CruiseCfgDialog *d) {
        // The editor keeps all 40 points although the table shows 32, so pointCount() and
        // rowCount() differ here.
        count = d->pointCount();
        last = d->table()->item(31, 0)->text();
        EXPECT_EQ(d->table()->rowCount(), 32);
        // Being over the table's size must not block deleting.
        editorButton(d, "删除")->click();
    });
    EXPECT_EQ(count, 40);
    EXPECT_EQ(last, "31");
    EXPECT_EQ(requests("frmPTZCruise", 2).size(), 1);
}

// The path has no points, so Call must stop at a prompt and send no type 4 request, the one that
// would run it.
TEST_F(PtzPages, CallOnAnEmptyPathPrompts)
{
    openPages(0);
    showTab(1);
    bool prompted = false;
    onModal([&](QWidget *) {
        prompted = true;
        closeModalDialogs();
    });
    cruise()->callBtn()->click();
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(requests("frmPTZCruise", 4).isEmpty());
}

TEST_F(PtzPages, CallAndStopRunAPath)
{
    api().edit_state([](recorder_api_state &s) {
        s.channel(0).cruise_points[1].append({1, "A", 5, 8});
    });
    openPages(0);
    showTab(1);
    // Row 1 is path 2, the only one with points, and CruiseRunning reports that one-based number;
    // 0 means none runs.
    emit cruise()->table()->cellClicked(1, 0);
    cruise()->callBtn()->click();
    EXPECT_EQ(channelState(0).value("CruiseRunning").toInt(), 2);
    cruise()->stopBtn()->click();
    EXPECT_EQ(channelState(0).value("CruiseRunning").toInt(), 0);
}

TEST_F(PtzPages, FailingPresetListOpensNoEditor)
{
    openPages(0);
    showTab(1);
    // Set only now, so the page itself loaded well and just the preset list asked for by Set
    // fails.
    api().set_fault("frmPTZPresetV2", api_fault::result_fail);
    bool editor = false;
    // A plain timer and not onModal(), since no window is expected and a hook left waiting would
    // take a later test's. If an editor does open, the timer notes it after a second and closes
    // it, so the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        editor = QApplication::activeModalWidget() != nullptr;
        closeModalDialogs();
    });
    guard.start(1000);
    QElapsedTimer t;
    t.start();
    cruise()->setBtn()->click();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(editor);
    EXPECT_TRUE(requests("frmPTZCruise", 0).isEmpty());
}

class PtzSmallProduct : public PtzPages
{
protected:
    // The same type that limits preset numbers to 15; here it also cuts the paths to one and
    // narrows the editor's choices.
    int productType() const override { return 2; }
};

TEST_F(PtzSmallProduct, OnePathAndItsChoices)
{
    openPages(0);
    showTab(1);
    EXPECT_EQ(cruise()->table()->rowCount(), 1);
    QStringList dwell;
    QString speed;
    int speeds = 0;
    // The choices are copied out while the editor is open and compared after it has closed.
    runEditor(cruise(), [&](CruiseCfgDialog *d) {
        for (int i = 0; i < d->dwellCombo()->count(); ++i)
            dwell << d->dwellCombo()->itemText(i);
        speed = d->speedCombo()->currentText();
        speeds = d->speedCombo()->count();
    });
    EXPECT_EQ(dwell, (QStringList{"30", "60", "90", "120"}));
    EXPECT_EQ(speed, "8");
    EXPECT_EQ(speeds, 17);
}

} // namespace

namespace {

TEST_F(PtzPages, ChannelSwitchLeavesOtherPagesHidden)
{
    openPages(0);
    // The switch reloads all three pages, though only the preset page is showing; loading a hidden
    // page must not bring it up.
    channelCombo()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(presets()->isVisible());
    EXPECT_FALSE(cruise()->isVisible());
    EXPECT_FALSE(trail()->isVisible());
    EXPECT_EQ(advanced()->stack()->currentWidget(), presets());
    // last() is needed because the opening already asked for channel 1; the newest request has to
    // be for ch 2.
    EXPECT_EQ(requests("frmPTZCruise", 5).last().ch, 2);
    EXPECT_EQ(requests("frmPTZTrack", 2).last().ch, 2);
}

TEST_F(PtzPages, FailedCruiseNamesOnChannelSwitchEmptyTheNames)
{
    api().edit_state([](recorder_api_state &s) { s.channel(0).cruise_names[0] = "Yard"; });
    openPages(0);
    showTab(1);
    EXPECT_EQ(cruise()->table()->item(0, 1)->text(), "Yard");
    // Comes after channel 0's names were loaded. Yard must not stay in the table under channel 1,
    // where it would pass for that channel's name.
    api().set_fault("frmPTZCruise", api_fault::result_fail);
    channelCombo()->setCurrentIndex(1);
    EXPECT_TRUE(cruise()->table()->item(0, 1)->text().isEmpty());
}

TEST_F(PtzPages, AddWithoutPresetsSendsNothing)
{
    openPages(0);
    showTab(1);
    // There are no presets to choose from, so the Add button has nothing to send.
    runEditor(cruise(), [](CruiseCfgDialog *d) { editorButton(d, "增加")->click(); });
    EXPECT_TRUE(requests("frmPTZCruise", 1).isEmpty());
}

TEST_F(PtzPages, AddStopsAt32Points)
{
    // One preset is there to choose, so the add can only be refused because the path is full, not
    // for lack of a preset.
    seedPresets(0, 1);
    // Exactly 32 points, the most a path may have; one more must not be sent.
    api().edit_state([](recorder_api_state &s) {
        for (int i = 0; i < 32; ++i)
            s.channel(0).cruise_points[0].append({0, "P0", 1, 8});
    });
    openPages(0);
    showTab(1);
    runEditor(cruise(), [](CruiseCfgDialog *d) { editorButton(d, "增加")->click(); });
    EXPECT_TRUE(requests("frmPTZCruise", 1).isEmpty());
}

} // namespace
