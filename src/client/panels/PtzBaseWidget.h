#pragma once

#include "PtzChannelState.h"

#include <client/widgets/Widget.h>

#include <QString>

#include <deque>
#include <vector>

class ComboBox;
class Label;
class PushButton;
class QAbstractButton;
class Slider;

// The left part of the PTZ dialog: channel choice, movement and lens
// buttons that act while held, and the per-channel speed.
class PtzBaseWidget : public Widget
{
    Q_OBJECT
public:
    PtzBaseWidget(int channel, int channelCount, QWidget *parent);

    void setVisible(bool visible) override;

    int channel() const { return mChannel; }
    PushButton *detailBtn() const { return mDetailBtn; }

signals:
    void chnChanged(int channel);
    void unfold();

private slots:
    void directionPressed();
    void directionReleased();
    void lensPressed();
    void lensReleased();
    void speedChanged(int value);
    void channelIndexChanged(int index);

private:
    struct pending_command
    {
        int channel;
        int cmd;
        bool isStop;
        int speed;
        bool autoToggle; // isStop comes from the channel's flag when sent
    };

    // Commands go out one at a time in the order they were given: one given
    // while a call waits (from an event handled during that wait) is sent
    // right after it, so no stop is lost or overtakes its start.
    void sendPtzControl(int cmd, bool isStop, bool autoToggle = false);
    PushButton *addButton(QWidget *group, const QString &name, int cmd, const QRect &geometry);
    int commandOf(QObject *button) const;

    int mChannel;
    const int mChannelCount;
    std::vector<PtzChannelState> mChnStates;
    std::deque<pending_command> mQueue;
    bool mSending = false;

    Label *mChannelLabel = nullptr;
    ComboBox *mChannelCombo = nullptr;
    PushButton *mDetailBtn = nullptr;
    Label *mSpeedLabel = nullptr;
    Slider *mSpeedSlider = nullptr;
};
