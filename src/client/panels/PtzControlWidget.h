#pragma once

#include <client/widgets/Dialog.h>

class PtzAdvancedWidget;
class PtzBaseWidget;
class QHBoxLayout;

// The PTZ dialog: the control part, widened on request by the presets,
// cruise paths and patterns. Sits centred on the main window's bottom edge.
class PtzControlWidget : public Dialog
{
    Q_OBJECT
public:
    PtzControlWidget(int channel, int channelCount, QWidget *parent);

    void setVisible(bool visible) override;

    PtzBaseWidget *baseWidget() const { return mBaseWidget; }
    PtzAdvancedWidget *advancedWidget() const { return mAdvancedWidget; }

    void placeAtBottomCentre();

    // The window the dialog sits on (the program's top-level window); it is
    // forgotten when that window goes.
    static void setAnchorWindow(QWidget *window);

public slots:
    void unfold();
    void fold();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeBtnClicked() override;

private:
    QHBoxLayout *mLayout = nullptr;
    PtzBaseWidget *mBaseWidget = nullptr;
    PtzAdvancedWidget *mAdvancedWidget = nullptr;
};
