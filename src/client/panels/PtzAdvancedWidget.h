/*
 * Holds the three PTZ pages in one stack, with a tab button for each and a button that folds the
 * whole part away. The owner sends the channel in through chnChanged and learns of the folding
 * from fold().
 */
#pragma once

#include <client/widgets/Widget.h>

class PtzCruiseWidget;
class PtzPresetWidget;
class PtzTrailWidget;
class PushButton;
class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

// The PTZ dialog's widened part: tabs of presets, cruise paths and patterns.
class PtzAdvancedWidget : public Widget
{
    Q_OBJECT
public:
    explicit PtzAdvancedWidget(QWidget *parent);

    PtzPresetWidget *presetWidget() const { return mPresetWidget; }
    PtzCruiseWidget *cruiseWidget() const { return mCruiseWidget; }
    PtzTrailWidget *trailWidget() const { return mTrailWidget; }
    QStackedWidget *stack() const { return mStack; }
    // i runs from 0 to 2 and is not checked.
    PushButton *tabButton(int i) const { return mTabBtns[i]; }
    PushButton *detailBtn() const { return mDetailBtn; }

signals:
    // Emitted after the widget has hidden itself.
    void fold();

public slots:
    void chnChanged(int chn);

private slots:
    void slotButtonClicked(QAbstractButton *button);
    void foldBtnClicked();

private:
    int mChannel = 0;
    Widget *mBtnVessel = nullptr;
    PushButton *mTabBtns[3] = {nullptr, nullptr, nullptr};
    QButtonGroup *mTabGroup = nullptr;
    PushButton *mDetailBtn = nullptr;
    QStackedWidget *mStack = nullptr;
    // The pages belong to the stack; the accessors only lend them.
    PtzPresetWidget *mPresetWidget = nullptr;
    PtzCruiseWidget *mCruiseWidget = nullptr;
    PtzTrailWidget *mTrailWidget = nullptr;
};
