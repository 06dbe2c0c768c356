#pragma once

#include <client/widgets/Widget.h>

#include <array>

class PushButton;
class QTableWidget;

// The camera's 16 patterns of one channel: names edited in place, a record
// button that starts and stops recording the chosen one, and a call button.
class PtzTrailWidget : public Widget
{
    Q_OBJECT
public:
    explicit PtzTrailWidget(QWidget *parent);

    void setChannel(int chn);
    void setVisible(bool visible) override;
    // Renames the pattern of the selected row, or of the row given.
    void renameTrack(const QString &name);
    void renameTrack(int row, const QString &name);

    QTableWidget *table() const { return mTable; }
    PushButton *recordBtn() const { return mRecordBtn; }
    PushButton *runBtn() const { return mRunBtn; }

    static constexpr int rowCount = 16;
    static constexpr int maxChannels = 196;

private slots:
    void recordBtnClicked();
    void runBtnClicked();
    void tableCellClicked(int row, int column);
    void tableCellChanged(int row, int column);

private:
    // Reloads the names and the record button for mChannel; a failed list
    // leaves every name empty.
    void reload();
    void setName(int row, const QString &name);
    void showRecordState();
    // The row whose pattern mChannel records, -1 when none.
    int recordingRow() const;
    bool recording() const;

    int mChannel = 0;
    int mFocusRow = 0;
    std::array<int, maxChannels> mRecordingRow;
    bool mWriting = false; // the panel itself writes cells
    QTableWidget *mTable = nullptr;
    PushButton *mRecordBtn = nullptr;
    PushButton *mRunBtn = nullptr;
};
