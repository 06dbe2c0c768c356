#pragma once

#include <client/widgets/Widget.h>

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
    // Numbers the product's presets have: 0 to 15 on product type 2, else
    // 0 to 255.
    static int maxPresetNo();
    // The number edit's preset, -1 when it holds none of the product's.
    int presetNumber() const;
    // The number for call and clear; prompts and gives -1 without one.
    int numberToSend();
    bool sendPresetOp(int opCode, int no);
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
