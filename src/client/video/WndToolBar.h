#pragma once

#include <client/widgets/Widget.h>

class PushButton;
class QHBoxLayout;
class QTimer;

// The floating bar of actions for the focused video tile. The views place
// it, connect its buttons and keep their states; it hides itself 5 s after
// it was shown or the cursor left it.
class WndToolBar : public Widget
{
    Q_OBJECT
public:
    explicit WndToolBar(QWidget *parent);

    void setVisible(bool visible) override;

    PushButton *cancelZoomBtn = nullptr;
    PushButton *ptzCtlBtn = nullptr;
    PushButton *smartBtn = nullptr;
    PushButton *captureBtn = nullptr;
    PushButton *talkingBtn = nullptr;
    PushButton *audioBtn = nullptr;
    PushButton *driveAwayBtn = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onHideTimeout();

    QHBoxLayout *mLayout = nullptr;
    QTimer *mHideTimer = nullptr;
};
