/*
 * Exercises the client's styled widgets as a user would: it builds each one, sends mouse, enter
 * and help events straight to it or moves the real cursor, and checks what becomes visible. Most
 * events are delivered synchronously with sendEvent, so the result can be read on the next line;
 * only the toolbar's timed hiding needs the event loop, which processUntil runs. Child widgets are
 * mostly found by object name, so those names are part of what the tests depend on. The message
 * box and the slider are checked from tables of rows.
 */
#include <client/video/WndToolBar.h>
#include <client/widgets/Dialog.h>
#include <client/widgets/MessageBox.h>
#include <client/widgets/PushButton.h>
#include <client/widgets/Slider.h>
#include <client/widgets/Widget.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QThread>
#include <QToolTip>

#include <functional>

#include <ostream>
#include <string>

namespace {

// Runs the event loop until cond holds or timeoutMs passed.
bool processUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds returns true without
    // handling an event. A condition that is always false simply runs the loop for the given time.
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the wait from spinning when no events are pending.
        QThread::msleep(5);
    }
    return true;
}

// The lookup goes by object name through all descendants. The close button is named closeBtn and
// therefore is not in this list.
QList<PushButton *> bottomButtons(QWidget *dialog)
{
    return dialog->findChildren<PushButton *>("commonBtn");
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    // The held buttons describe the state after the event, so a released button is no longer among
    // them.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct BoxRow
{
    const char *name;
    // Bit mask: 3 asks for two buttons, 1 or 2 for a single one, 0 for none.
    int buttons;
    QStringList labels;
    int click; // index of the bottom button clicked, -1 for the close button
    // 1 after confirming, 0 after cancelling or closing.
    int result;
};

void PrintTo(const BoxRow &row, std::ostream *os)
{
    *os << row.name;
}

class MessageBoxButtons : public ::testing::TestWithParam<BoxRow>
{
};

} // namespace

TEST_P(MessageBoxButtons, ShowOneButtonPerBitAndEndWithItsResult)
{
    const BoxRow &row = GetParam();
    MessageBox box("title", "text", nullptr, MessageBox::Information, row.buttons);
    const QList<PushButton *> buttons = bottomButtons(&box);
    QStringList labels;
    for (PushButton *b : buttons)
        labels << b->text();
    EXPECT_EQ(labels, row.labels);

    // No row expects -1, so this value surviving means that finished was never emitted.
    int finished = -1;
    QObject::connect(&box, &QDialog::finished, [&](int result) { finished = result; });
    // open() returns at once, unlike exec(), so the test can go on and click.
    box.open();
    // value() gives a null pointer for an index past the end, which the assertion below reports
    // instead of the test crashing.
    QAbstractButton *target =
        row.click < 0 ? box.findChild<PushButton *>("closeBtn") : buttons.value(row.click);
    ASSERT_NE(target, nullptr);
    target->click();
    EXPECT_EQ(finished, row.result);
    EXPECT_FALSE(box.isVisible());
}

// Bit 1 alone still gives a button labelled and acting as confirm; it means cancel only when bit 0
// is set as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageBoxButtons,
    ::testing::Values(
        BoxRow{"bothConfirm", 3, {QString::fromUtf8("确认"), QString::fromUtf8("取消")}, 0, 1},
        BoxRow{"bothCancel", 3, {QString::fromUtf8("确认"), QString::fromUtf8("取消")}, 1, 0},
        BoxRow{"bothClosed", 3, {QString::fromUtf8("确认"), QString::fromUtf8("取消")}, -1, 0},
        BoxRow{"bitZeroOnly", 1, {QString::fromUtf8("确认")}, 0, 1},
        BoxRow{"bitOneOnlyConfirms", 2, {QString::fromUtf8("确认")}, 0, 1},
        BoxRow{"noButtonsClosed", 0, {}, -1, 0}),
    [](const ::testing::TestParamInfo<BoxRow> &info) { return std::string(info.param.name); });

TEST(MessageBoxTest, ShowsTheStandardIconOnlyForKnownCodes)
{
    // 0 and 5 lie just outside the known codes 1 to 4.
    for (int icon = 0; icon <= 5; ++icon) {
        MessageBox box("title", "the text", nullptr, icon, 1);
        QLabel *text = nullptr;
        // The label is recognised by its text, so the title has to differ from it.
        for (QLabel *label : box.findChildren<QLabel *>()) {
            if (label->text() == "the text")
                text = label;
        }
        ASSERT_NE(text, nullptr);
        // The icon comes first in the content area, the text after it.
        QLayout *content = text->parentWidget()->layout();
        ASSERT_EQ(content->indexOf(text), 1);
        auto *iconLabel = qobject_cast<QLabel *>(content->itemAt(0)->widget());
        ASSERT_NE(iconLabel, nullptr) << "icon " << icon;
        // The icon label is expected for unknown codes too; it just holds no pixmap, which keeps
        // the text at index 1.
        const bool hasIcon = !iconLabel->pixmap(Qt::ReturnByValue).isNull();
        EXPECT_EQ(hasIcon, icon >= 1 && icon <= 4) << "icon " << icon;
    }
}

TEST(DialogTest, WithoutBottomButtonsHasNoBottomBar)
{
    Dialog plain(0, nullptr);
    // One line belongs to the dialog itself; the second, checked further down, comes with the
    // bottom bar.
    EXPECT_EQ(plain.findChildren<QFrame *>("splitLine").size(), 1);
    EXPECT_TRUE(bottomButtons(&plain).isEmpty());
    EXPECT_EQ(plain.findChild<PushButton *>("closeBtn")->toolTip(), QString::fromUtf8("关闭"));
    EXPECT_TRUE(plain.windowFlags() & Qt::FramelessWindowHint);

    Dialog three(3, nullptr);
    EXPECT_EQ(three.findChildren<QFrame *>("splitLine").size(), 2);
    EXPECT_EQ(bottomButtons(&three).size(), 3);
}

TEST(DialogTest, BottomButtonCountAboveThreeOrBelowZeroEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char *condition =
        "ASSERT!\n >Condition: bottomBtnNum <= ARRAY_SIZE\\(mDlgUI.bottomBtns\\)";
    // Both counts must trip the same condition. A signed comparison would let -1 through, so the
    // negative case relies on it being compared as an unsigned number, where it becomes very
    // large.
    EXPECT_EXIT(Dialog(4, nullptr), ::testing::ExitedWithCode(0), condition);
    EXPECT_EXIT(Dialog(-1, nullptr), ::testing::ExitedWithCode(0), condition);
}

TEST(DialogTest, MovesWhileDraggedWithTheLeftButton)
{
    Dialog dialog(0, nullptr);
    dialog.resize(300, 200);
    dialog.move(100, 100);
    dialog.show();
    // Read back after show() instead of assuming 100,100, so the offsets below hold wherever the
    // window really is.
    const QPoint start = dialog.pos();

    // Another button does not drag.
    sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
    QMouseEvent rightMove(QEvent::MouseMove, QPoint(60, 60), dialog.mapToGlobal(QPoint(60, 60)),
                          Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &rightMove);
    sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton);
    EXPECT_EQ(dialog.pos(), start);

    // Taken once, before the dialog moves; calling mapToGlobal again later would give a shifted
    // point.
    const QPoint grab = dialog.mapToGlobal(QPoint(20, 20));
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(20, 20), grab, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    // The global position moves by 40,25 while the local one stays at 20,20, as it does when a
    // window follows the cursor. The dialog therefore has to work from global positions.
    QMouseEvent move(QEvent::MouseMove, QPoint(20, 20), grab + QPoint(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(20, 20), grab + QPoint(40, 25),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    // This move still reports the left button as held, so the dialog stays put only if the release
    // itself ended the drag.
    QMouseEvent after(QEvent::MouseMove, QPoint(20, 20), grab + QPoint(90, 90), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &after);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
}

namespace {

struct SliderRow
{
    const char *name;
    Qt::Orientation orientation;
    QPoint click; // on a slider of 200 x 20 (horizontal) or 20 x 200 (vertical)
    int expected; // of 0..100, within 2
};

void PrintTo(const SliderRow &row, std::ostream *os)
{
    *os << row.name;
}

class SliderJump : public ::testing::TestWithParam<SliderRow>
{
};

} // namespace

TEST_P(SliderJump, JumpsToTheClickOnPressAndOnRelease)
{
    const SliderRow &row = GetParam();
    Slider slider(row.orientation, nullptr);
    slider.setRange(0, 100);
    // The long side is 200 pixels for a range of 100, so one step is about 2 pixels.
    slider.resize(row.orientation == Qt::Horizontal ? QSize(200, 20) : QSize(20, 200));
    slider.show();

    slider.setValue(0);
    sendMouse(&slider, QEvent::MouseButtonPress, row.click, Qt::LeftButton);
    EXPECT_NEAR(slider.value(), row.expected, 2) << "on press";

    // Back to 0, otherwise the value left by the press would satisfy the release check.
    slider.setValue(0);
    sendMouse(&slider, QEvent::MouseButtonRelease, row.click, Qt::LeftButton);
    EXPECT_NEAR(slider.value(), row.expected, 2) << "on release";
}

// A horizontal slider counts from the left: 50 of 200 is 25. A vertical one counts from the
// bottom: a click at y = 20 is 180 of 200 from there, which is 90.
INSTANTIATE_TEST_SUITE_P(
    Rows, SliderJump,
    ::testing::Values(SliderRow{"horizontalMiddle", Qt::Horizontal, QPoint(100, 10), 50},
                      SliderRow{"horizontalQuarter", Qt::Horizontal, QPoint(50, 10), 25},
                      SliderRow{"verticalNearTop", Qt::Vertical, QPoint(10, 20), 90},
                      SliderRow{"verticalNearBottom", Qt::Vertical, QPoint(10, 180), 10}),
    [](const ::testing::TestParamInfo<SliderRow> &info) { return std::string(info.param.name); });

TEST(PushButtonTest, ShowsItsTooltipAsSoonAsTheCursorEnters)
{
    // The tooltip is shared by the whole process, so one from an earlier test is dismissed first.
    QToolTip::hideText();
    PushButton button(nullptr);
    button.setToolTip("at once");
    button.resize(30, 30);
    button.show();

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(button.mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(&button, &enter);
    // No event loop runs between the event and this check, so a tooltip shown after the usual
    // delay would fail it.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString("at once"));

    QToolTip::hideText();
    // The ordinary tooltip request must also be handled by the button and carry the same text.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(QApplication::sendEvent(&button, &help));
    EXPECT_TRUE(help.isAccepted());
    EXPECT_EQ(QToolTip::text(), QString("at once"));
    QToolTip::hideText();
}

TEST(WndToolBarTest, ButtonsInOrderWithTheirFirstStates)
{
    WndToolBar bar(nullptr);
    EXPECT_EQ(bar.objectName(), QString("WndToolBar"));
    EXPECT_EQ(bar.size(), QSize(400, 50));
    const struct
    {
        PushButton *button;
        const char *name;
        bool checkable;
        bool hidden;
        const char *tip;
    } rows[] = {
        {bar.cancelZoomBtn, "cancelZoomBtn", false, true, "取消放大"},
        {bar.ptzCtlBtn, "ptzCtlBtn", false, true, "云台控制"},
        {bar.smartBtn, "smartBtn", true, false, "显示AI智能规则和结果"},
        {bar.captureBtn, "captureBtn", false, false, "抓图"},
        {bar.talkingBtn, "talkingBtn", true, true, "开启语音对讲"},
        {bar.audioBtn, "audioBtn", true, true, "播放摄像机音频"},
        {bar.driveAwayBtn, "driveAwayBtn", false, true, "一键驱赶"},
    };
    for (const auto &row : rows) {
        ASSERT_NE(row.button, nullptr) << row.name;
        EXPECT_EQ(row.button->objectName(), QString(row.name));
        EXPECT_EQ(row.button->isCheckable(), row.checkable) << row.name;
        EXPECT_FALSE(row.button->isChecked()) << row.name;
        // isHidden() reports the button's own state. isVisible() would be false for all of them,
        // because the bar has not been shown.
        EXPECT_EQ(row.button->isHidden(), row.hidden) << row.name;
        EXPECT_EQ(row.button->size(), QSize(30, 30)) << row.name;
        EXPECT_EQ(row.button->toolTip(), QString::fromUtf8(row.tip)) << row.name;
    }
}

TEST(WndToolBarTest, HidesItselfOnceTheCursorIsAwayAtATimeout)
{
    // Two bars: the cursor rests on the first; the second hides at its timeout.
    WndToolBar covered(nullptr);
    WndToolBar away(nullptr);
    covered.move(0, 0);
    away.move(600, 400);
    QCursor::setPos(covered.geometry().center());
    // On a platform that ignores setPos the rest would prove nothing, so the test stops here.
    ASSERT_EQ(QCursor::pos(), covered.geometry().center()) << "the platform moves no cursor";
    covered.show();
    away.show();

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(processUntil([&] { return away.isHidden(); }, 15000));
    // The lower bound catches a bar that vanishes too early, for example on its first check of the
    // cursor.
    EXPECT_GE(clock.elapsed(), 4500);
    // Past the first timeout of the covered bar as well.
    processUntil([] { return false; }, 1000);
    EXPECT_TRUE(covered.isVisible());

    // Outside the area of both bars, the first of which spans 0,0 to 400 x 50.
    QCursor::setPos(QPoint(900, 900));
    clock.restart();
    // The covered bar must keep checking after a timeout that did not hide it, or it would now
    // stay forever.
    EXPECT_TRUE(processUntil([&] { return covered.isHidden(); }, 15000));
    // At the next timeout, not a whole period later.
    EXPECT_LE(clock.elapsed(), 7500);
}

TEST(WndToolBarTest, CannotBeClosed)
{
    WndToolBar bar(nullptr);
    bar.show();
    // close() returns false when the widget refuses the close event.
    EXPECT_FALSE(bar.close());
    EXPECT_TRUE(bar.isVisible());
}

// A plain QWidget subclass ignores a style sheet background unless its paint event draws it, which
// is what this guards.
TEST(WidgetTest, PaintsItsStyleSheetBackground)
{
    QWidget window;
    window.setStyleSheet("#styled { background-color: rgb(10, 200, 30); }");
    window.resize(60, 60);
    Widget styled(&window);
    styled.setObjectName("styled");
    styled.setGeometry(10, 10, 30, 30);
    window.show();
    // The grab is cropped to the child, giving a 30 x 30 image, so 15,15 is its middle.
    const QImage shown = window.grab(styled.geometry()).toImage();
    EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(10, 200, 30));
}
