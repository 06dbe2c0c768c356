#pragma once

#include <client/widgets/Widget.h>

class PushButton;
class QTableWidget;

// The camera's cruise paths of one channel: names edited in place, Set opens
// the path's point editor, Call and Stop run and stop the chosen path.
class PtzCruiseWidget : public Widget
{
    Q_OBJECT
public:
    explicit PtzCruiseWidget(QWidget *parent);

    void setChannel(int chn);
    void setVisible(bool visible) override;
    // Reloads the names; false when the list could not be read.
    bool refreshCruiseNames();

    QTableWidget *table() const { return mPathTable; }
    PushButton *setBtn() const { return mSetBtn; }
    PushButton *callBtn() const { return mCallBtn; }
    PushButton *stopBtn() const { return mStopBtn; }
    int pathCount() const { return mPathCount; }

private slots:
    void setBtnClicked();
    void runBtnClicked();
    void stopBtnClicked();
    void tableCellClicked(int row, int column);
    void tableCellChanged(int row, int column);

private:
    void setName(int row, const QString &name);
    void sendRun(int run);

    int mChannel = 0;
    int mFocusRow = 0;
    const int mPathCount;
    bool mWriting = false; // the panel itself writes cells
    QTableWidget *mPathTable = nullptr;
    PushButton *mSetBtn = nullptr;
    PushButton *mCallBtn = nullptr;
    PushButton *mStopBtn = nullptr;
};
