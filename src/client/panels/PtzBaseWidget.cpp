/*
 * Builds the PTZ panel of channel list, direction pad, lens buttons and speed slider, and turns
 * its buttons into "frmPTZControl" requests. Each button carries its command as a property, which
 * the slots read back from sender(), so one pair of slots serves a whole group. Speed and scan
 * state are kept per channel in mChnStates. Commands pass through mQueue and are sent one at a
 * time, in the order they were made.
 */
#include "PtzBaseWidget.h"

#include "PtzCommand.h"

#include <client/device/slink.h>
#include <client/overlay/channel_name.h>
#include <client/widgets/ComboBox.h>
#include <client/widgets/Label.h>
#include <client/widgets/PushButton.h>
#include <client/widgets/Slider.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// addButton writes under this key and commandOf reads it.
const char kCmdProperty[] = "ptzCmd";

Widget *addGroup(QHBoxLayout *row, const QString &name)
{
    // Gets its parent once the row is added to the panel's layout.
    auto *group = new Widget(nullptr);
    group->setObjectName(name);
    group->setFixedSize(130, 123);
    row->addWidget(group);
    return group;
}

} // namespace

// A negative count is taken as 0. The states keep at least one entry even then, so their number
// can be larger than that of the listed channels.
PtzBaseWidget::PtzBaseWidget(int channel, int channelCount, QWidget *parent)
    : Widget(parent), mChannel(channel), mChannelCount(std::max(0, channelCount)),
      mChnStates(size_t(std::max(1, channelCount)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *row1 = new QHBoxLayout;
    row1->setSpacing(70);
    row1->setContentsMargins(10, 5, 10, 5);
    mChannelLabel = new Label(tr("通道"), this);
    mChannelLabel->setFixedSize(100, 30);
    mChannelCombo = new ComboBox(this);
    mChannelCombo->setFixedWidth(100);
    for (int i = 0; i < mChannelCount; ++i)
        mChannelCombo->addItem(channelName(i));
    // Adding the first item selects it. Going back to -1 makes the first setVisible(true) a real
    // change of index, so channelIndexChanged runs for channel 0 too.
    mChannelCombo->setCurrentIndex(-1);
    mDetailBtn = new PushButton(this);
    mDetailBtn->setObjectName("detailBtn");
    mDetailBtn->setFlat(true);
    mDetailBtn->setMinimumSize(120, 30);
    mDetailBtn->setText(tr("展开") + ">>");
    row1->addStretch(1);
    row1->addWidget(mChannelLabel);
    row1->addWidget(mChannelCombo);
    row1->addStretch(10);
    row1->addWidget(mDetailBtn);
    layout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->setSpacing(60);
    row2->setContentsMargins(60, 5, 60, 5);
    Widget *direction = addGroup(row2, "ptzDirectionBtnVessel");
    Widget *lens = addGroup(row2, "ptzSpecCtrBtnVessel");
    Widget *misc = addGroup(row2, "ptzMiscCtrBtnVessel");
    new QVBoxLayout(misc);
    layout->addLayout(row2);

    struct button_row
    {
        const char *name;
        int cmd;
        QRect geometry;
    };
    // The cells fill a 123 x 123 pad without gaps: columns of 39, 45 and 39, rows of 40, 43 and
    // 40.
    static const button_row directions[] = {
        {"btnLeftUp", PTZ_LEFT_UP, {0, 0, 39, 40}},
        {"btnTurnUp", PTZ_UP, {39, 0, 45, 40}},
        {"btnRightUp", PTZ_RIGHT_UP, {84, 0, 39, 40}},
        {"btnTurnLeft", PTZ_LEFT, {0, 40, 39, 43}},
        {"btnAuto", PTZ_AUTO, {39, 40, 45, 43}},
        {"btnTurnRight", PTZ_RIGHT, {84, 40, 39, 43}},
        {"btnLeftDown", PTZ_LEFT_DOWN, {0, 83, 39, 40}},
        {"btnTurnDown", PTZ_DOWN, {39, 83, 45, 40}},
        {"btnRightDown", PTZ_RIGHT_DOWN, {84, 83, 39, 40}},
    };
    for (const button_row &r : directions) {
        PushButton *b = addButton(direction, r.name, r.cmd, r.geometry);
        connect(b, &QPushButton::pressed, this, &PtzBaseWidget::directionPressed);
        connect(b, &QPushButton::released, this, &PtzBaseWidget::directionReleased);
    }

    struct lens_row
    {
        const char *left;
        int leftCmd;
        const char *label;
        QString text;
        const char *right;
        int rightCmd;
    };
    // Not static like the table above, as tr() has to run for each panel to follow the language in
    // use.
    const lens_row lensRows[] = {
        {"btnZoomIn", PTZ_ZOOM_IN, "labelZoom", tr("变倍"), "btnZoomOut", PTZ_ZOOM_OUT},
        {"btnFocusIn", PTZ_FOCUS_IN, "labelFocus", tr("焦点"), "btnFocusOut", PTZ_FOCUS_OUT},
        {"btnIrisNear", PTZ_IRIS_NEAR, "labelIris", tr("光圈"), "btnIrisFar", PTZ_IRIS_FAR},
    };
    // The rows start at 8, 44 and 80, and the last ends at 116, inside the group's height of 123.
    int y = 8;
    for (const lens_row &r : lensRows) {
        PushButton *left = addButton(lens, r.left, r.leftCmd, QRect(0, y, 32, 36));
        auto *label = new Label(r.text, lens);
        label->setObjectName(r.label);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(32, y, 57, 36);
        PushButton *right = addButton(lens, r.right, r.rightCmd, QRect(89, y, 32, 36));
        for (PushButton *b : {left, right}) {
            connect(b, &QPushButton::pressed, this, &PtzBaseWidget::lensPressed);
            connect(b, &QPushButton::released, this, &PtzBaseWidget::lensReleased);
        }
        y += 36;
    }

    auto *line = new QFrame(this);
    line->setObjectName("splitLine");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(2);
    layout->addWidget(line);

    auto *row3 = new QHBoxLayout;
    row3->setSpacing(10);
    row3->setContentsMargins(10, 5, 10, 5);
    mSpeedLabel = new Label(tr("云台速度"), this);
    mSpeedLabel->setFixedSize(100, 30);
    mSpeedSlider = new Slider(Qt::Horizontal, this);
    mSpeedSlider->setObjectName("ptzSpeedSlider");
    mSpeedSlider->setRange(1, 16);
    // Set before valueChanged is connected, so it moves the slider without writing a channel's
    // stored speed.
    mSpeedSlider->setValue(8);
    row3->addWidget(mSpeedLabel);
    row3->addWidget(mSpeedSlider);
    layout->addLayout(row3);

    connect(mDetailBtn, &QPushButton::clicked, this, &PtzBaseWidget::unfold);
    connect(mSpeedSlider, &QSlider::valueChanged, this, &PtzBaseWidget::speedChanged);
    connect(mChannelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PtzBaseWidget::channelIndexChanged);
}

PushButton *PtzBaseWidget::addButton(QWidget *group, const QString &name, int cmd,
                                     const QRect &geometry)
{
    auto *b = new PushButton(group);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCheckable(false);
    b->setGeometry(geometry);
    b->setProperty(kCmdProperty, cmd);
    return b;
}

int PtzBaseWidget::commandOf(QObject *button) const
{
    // 0 stands for no button, and is also what a button without the property gives.
    return button ? button->property(kCmdProperty).toInt() : 0;
}

void PtzBaseWidget::setVisible(bool visible)
{
    // Selecting before the panel is shown lets the slider and the receivers of chnChanged follow
    // first. When the index is already the right one, nothing is emitted.
    if (visible && mChannel >= 0 && mChannel < mChannelCount)
        mChannelCombo->setCurrentIndex(mChannel);
    Widget::setVisible(visible);
}

void PtzBaseWidget::sendPtzControl(int cmd, bool isStop, bool autoToggle)
{
    // A channel without a state is dropped here, so the loop below can index by the queued
    // channel.
    if (mChannel < 0 || mChannel >= int(mChnStates.size()))
        return;
    // Channel and speed are taken now, so a later change of either does not alter a waiting
    // command. The direction of a scan toggle is left open until it is sent, as an earlier toggle
    // in the queue may still flip the state.
    mQueue.push_back({mChannel, cmd, isStop, mChnStates[size_t(mChannel)].speed, autoToggle});
    // A call that arrives while a request is running only joins the queue; the loop of the outer
    // call sends it, which keeps a stop behind its start.
    if (mSending)
        return;
    mSending = true;
    while (!mQueue.empty()) {
        const pending_command c = mQueue.front();
        // Taken out before the request, which may add to the queue.
        mQueue.pop_front();
        PtzChannelState &state = mChnStates[size_t(c.channel)];
        // A scan start is sent with "IsStop" 1; the flag flips only once the
        // device took the command.
        const bool stop = c.autoToggle ? !state.autoScan : c.isStop;
        slink_request req("frmPTZControl", 1, c.channel);
        req.data = QJsonObject{{"Cmd", c.cmd}, {"IsStop", stop ? 1 : 0}, {"Speed", c.speed}};
        QJsonObject reply;
        // With autoScan false a press sends "IsStop" 1 and success makes the flag true, so the
        // next press sends 0. After a failed request the flag stays, and the next press sends the
        // same value again.
        if (slink::instance()->request(req, reply) && c.autoToggle)
            state.autoScan = stop;
    }
    mSending = false;
}

void PtzBaseWidget::directionPressed()
{
    const int cmd = commandOf(sender());
    // For the scan button the false is ignored, as the toggle picks the value itself.
    sendPtzControl(cmd, false, cmd == PTZ_AUTO);
}

void PtzBaseWidget::directionReleased()
{
    const int cmd = commandOf(sender());
    // Releasing the scan button sends nothing, so the scan runs on until the next press.
    if (cmd != PTZ_AUTO)
        sendPtzControl(cmd, true);
}

void PtzBaseWidget::lensPressed()
{
    sendPtzControl(commandOf(sender()), false);
}

void PtzBaseWidget::lensReleased()
{
    sendPtzControl(commandOf(sender()), true);
}

void PtzBaseWidget::speedChanged(int value)
{
    // Only stored: the device hears of it with the next command, and a move already under way is
    // not sent again.
    if (mChannel >= 0 && mChannel < int(mChnStates.size()))
        mChnStates[size_t(mChannel)].speed = value;
}

void PtzBaseWidget::channelIndexChanged(int index)
{
    if (index < 0)
        return;
    // Set before the slider moves, because setValue calls speedChanged, which writes to mChannel.
    // In the other order the new channel's speed would land in the old channel's state.
    mChannel = index;
    if (index < int(mChnStates.size()))
        mSpeedSlider->setValue(mChnStates[size_t(index)].speed);
    // Comes last, when mChannel and the slider already show the new channel.
    emit chnChanged(index);
}
