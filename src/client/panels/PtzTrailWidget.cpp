/*
 * Lists the patterns of one channel and sends renames, recording starts and stops, and calls as
 * frmPTZTrack requests. mRecordingRow holds the recorded row for each channel, so the state of the
 * record button survives a change of channel. mFocusRow is the row last clicked or edited, and
 * requests give a pattern as its row plus one. Names come in through reload and go out through
 * renameTrack, with mWriting keeping the panel's own writes from being taken for edits.
 */
#include "PtzTrailWidget.h"

#include "ptz_table.h"

#include <client/device/slink.h>
#include <client/widgets/PushButton.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QTableWidget>
#include <QVBoxLayout>

PtzTrailWidget::PtzTrailWidget(QWidget *parent) : Widget(parent)
{
    // Row 0 is a real pattern, so "none" has to be -1; zeros would show every channel as recording
    // its first pattern.
    mRecordingRow.fill(-1);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(30);
    layout->setContentsMargins(5, 0, 20, 15);
    mTable = makePtzTable(this, {tr("序号"), tr("轨迹路径名称")}, {150, 500}, rowCount);
    numberPtzRows(mTable);
    layout->addWidget(mTable);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    mRecordBtn = new PushButton(this);
    mRecordBtn->setObjectName("commonBtn");
    mRecordBtn->setFixedSize(100, 30);
    mRunBtn = new PushButton(this);
    mRunBtn->setObjectName("commonBtn");
    mRunBtn->setFixedSize(71, 30);
    mRunBtn->setText(tr("调用"));
    buttons->addWidget(mRecordBtn);
    buttons->addWidget(mRunBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Gives the record button its first text, so both the button and the filled mRecordingRow must
    // exist by now.
    showRecordState();

    connect(mRecordBtn, &QPushButton::clicked, this, &PtzTrailWidget::recordBtnClicked);
    connect(mRunBtn, &QPushButton::clicked, this, &PtzTrailWidget::runBtnClicked);
    connect(mTable, &QTableWidget::cellClicked, this, &PtzTrailWidget::tableCellClicked);
    connect(mTable, &QTableWidget::cellChanged, this, &PtzTrailWidget::tableCellChanged);
}

int PtzTrailWidget::recordingRow() const
{
    // Channels outside 0 to 195 have no slot in the array and count as not recording.
    return mChannel >= 0 && mChannel < maxChannels ? mRecordingRow[size_t(mChannel)] : -1;
}

bool PtzTrailWidget::recording() const
{
    return recordingRow() >= 0;
}

void PtzTrailWidget::showRecordState()
{
    mRecordBtn->setText(recording() ? tr("停止记录") : tr("开始记录"));
}

void PtzTrailWidget::setName(int row, const QString &name)
{
    writePtzCell(mTable, row, 1, name, &mWriting);
}

void PtzTrailWidget::reload()
{
    showRecordState();
    slink_request req("frmPTZTrack", 2, mChannel);
    QJsonObject reply;
    // A failed request is treated as an empty list, so another channel's names do not stay in the
    // table, where recordBtnClicked would send them.
    const QJsonArray names =
        slink::instance()->request(req, reply) ? reply.value("NameList").toArray() : QJsonArray();
    for (int i = 0; i < rowCount; ++i)
        setName(i, i < names.size() ? names.at(i).toString() : QString());
}

void PtzTrailWidget::setVisible(bool visible)
{
    if (visible)
        reload();
    Widget::setVisible(visible);
}

void PtzTrailWidget::setChannel(int chn)
{
    if (chn == mChannel)
        return;
    mChannel = chn;
    reload();
}

void PtzTrailWidget::tableCellClicked(int row, int column)
{
    Q_UNUSED(column);
    mFocusRow = row;
    qDebug("mFocusRow %d.", row);
}

void PtzTrailWidget::tableCellChanged(int row, int column)
{
    Q_UNUSED(column);
    // Only the user's edit of a name renames the pattern.
    if (mWriting || row < 0 || row >= rowCount || isHidden())
        return;
    // Must come before the rename, because the renameTrack that takes only a name sends it for
    // mFocusRow.
    mFocusRow = row;
    renameTrack(mTable->item(row, 1)->text());
}

void PtzTrailWidget::renameTrack(const QString &name)
{
    renameTrack(mFocusRow, name);
}

void PtzTrailWidget::renameTrack(int row, const QString &name)
{
    slink_request req("frmPTZTrack", 3, mChannel);
    req.data = QJsonObject{{"TrackIndex", row + 1}, {"Name", name}};
    QJsonObject reply;
    slink::instance()->request(req, reply);
}

void PtzTrailWidget::recordBtnClicked()
{
    // Both are checked because the row picks a table item and the channel indexes mRecordingRow
    // below.
    if (mFocusRow < 0 || mFocusRow >= rowCount || mChannel < 0 || mChannel >= maxChannels)
        return;
    // Stop ends the pattern being recorded, whichever row is selected now.
    const int recordingNow = recordingRow();
    const bool start = recordingNow < 0;
    // With row 2 recording and row 5 selected, start is false and row is 2: the request carries
    // TrackIndex 3 and Run 0, and success sets the channel's slot to -1.
    const int row = start ? mFocusRow : recordingNow;
    QString name = mTable->item(row, 1)->text();
    // An unnamed pattern gets a default name from its number, 轨迹1 for row 0, shown in the table
    // and then sent.
    if (name.isEmpty()) {
        name = tr("轨迹") + QString::number(row + 1);
        setName(row, name);
    }
    renameTrack(row, name);
    slink_request req("frmPTZTrack", 0, mChannel);
    req.data = QJsonObject{{"TrackIndex", row + 1}, {"Run", start ? 1 : 0}};
    QJsonObject reply;
    // The flag follows the device: a refused request leaves it.
    if (slink::instance()->request(req, reply))
        mRecordingRow[size_t(mChannel)] = start ? row : -1;
    // The text is taken from the stored row, so after a refused request the button still offers
    // the same action.
    showRecordState();
}

void PtzTrailWidget::runBtnClicked()
{
    // A call goes by the selected row, even while another one is being recorded, and changes no
    // state here.
    slink_request req("frmPTZTrack", 1, mChannel);
    req.data = QJsonObject{{"TrackIndex", mFocusRow + 1}};
    QJsonObject reply;
    slink::instance()->request(req, reply);
}
