#pragma once

#include <client/video/Widget.h>

class Label;
class LineEdit;
class PushButton;
class QTableWidget;

// The presets of one channel's camera: a table and a form to set, call or
// clear one.
class PtzPresetWidget : public Widget
{
    Q_OBJECT
public:
    explicit PtzPresetWidget(QWidget *parent);

    void setChannel(int chn);
    void setVisible(bool visible) override;

    QTableWidget *table() const { return mTable; }
    LineEdit *numberEdit() const { return mNumberEdit; }
    LineEdit *nameEdit() const { return mNameEdit; }
    PushButton *setBtn() const { return mSetBtn; }
    PushButton *runBtn() const { return mRunBtn; }
    PushButton *clearBtn() const { return mClearBtn; }

    static constexpr int rowCount = 256;
    static constexpr int maxNameBytes = 28;

private slots:
    void setBtnClicked();
    void runBtnClicked();
    void clearBtnClicked();
    void nameEditTextChanged(const QString &text);
    void tableCellClicked(int row, int column);

private:
    void refreshPresets(int row);
    bool sendPresetOp(int opCode);
    void prompt(const QString &text);

    int mChannel = 0;
    QTableWidget *mTable = nullptr;
    Label *mNumberLabel = nullptr;
    LineEdit *mNumberEdit = nullptr;
    Label *mNameLabel = nullptr;
    LineEdit *mNameEdit = nullptr;
    PushButton *mSetBtn = nullptr;
    PushButton *mRunBtn = nullptr;
    PushButton *mClearBtn = nullptr;
};
