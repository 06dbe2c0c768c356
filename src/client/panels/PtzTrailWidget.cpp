#include "PtzTrailWidget.h"

#include "ptz_table.h"

#include <client/device/slink.h>
#include <client/video/PushButton.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QTableWidget>
#include <QVBoxLayout>

PtzTrailWidget::PtzTrailWidget(QWidget *parent) : Widget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(30);
    layout->setContentsMargins(5, 0, 20, 15);
    mTable = makePtzTable(this, {tr("序号"), tr("轨迹路径名称")}, {150, 500}, rowCount);
    for (int r = 0; r < rowCount; ++r) {
        QTableWidgetItem *no = mTable->item(r, 0);
        no->setText(QString::number(r + 1));
        no->setFlags(no->flags() & ~Qt::ItemIsEditable);
    }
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
    showRecordState();

    connect(mRecordBtn, &QPushButton::clicked, this, &PtzTrailWidget::recordBtnClicked);
    connect(mRunBtn, &QPushButton::clicked, this, &PtzTrailWidget::runBtnClicked);
    connect(mTable, &QTableWidget::cellClicked, this, &PtzTrailWidget::tableCellClicked);
    connect(mTable, &QTableWidget::cellChanged, this, &PtzTrailWidget::tableCellChanged);
}

bool PtzTrailWidget::recording() const
{
    return mChannel >= 0 && mChannel < maxChannels && mRecording[size_t(mChannel)];
}

void PtzTrailWidget::showRecordState()
{
    mRecordBtn->setText(recording() ? tr("停止记录") : tr("开始记录"));
}

void PtzTrailWidget::setName(int row, const QString &name)
{
    const bool writing = mWriting;
    mWriting = true;
    mTable->item(row, 1)->setText(name);
    mWriting = writing;
}

void PtzTrailWidget::reload()
{
    showRecordState();
    slink_request req("frmPTZTrack", 2, mChannel);
    QJsonObject reply;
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
    mFocusRow = row;
    renameTrack(mTable->item(row, 1)->text());
}

void PtzTrailWidget::renameTrack(const QString &name)
{
    slink_request req("frmPTZTrack", 3, mChannel);
    req.data = QJsonObject{{"TrackIndex", mFocusRow + 1}, {"Name", name}};
    QJsonObject reply;
    slink::instance()->request(req, reply);
}

void PtzTrailWidget::recordBtnClicked()
{
    if (mFocusRow < 0 || mFocusRow >= rowCount || mChannel < 0 || mChannel >= maxChannels)
        return;
    QString name = mTable->item(mFocusRow, 1)->text();
    if (name.isEmpty()) {
        name = tr("轨迹") + QString::number(mFocusRow + 1);
        setName(mFocusRow, name);
    }
    renameTrack(name);
    const bool start = !recording();
    slink_request req("frmPTZTrack", 0, mChannel);
    req.data = QJsonObject{{"TrackIndex", mFocusRow + 1}, {"Run", start ? 1 : 0}};
    QJsonObject reply;
    // The flag follows the device: a refused request leaves it.
    if (slink::instance()->request(req, reply))
        mRecording[size_t(mChannel)] = start;
    showRecordState();
}

void PtzTrailWidget::runBtnClicked()
{
    slink_request req("frmPTZTrack", 1, mChannel);
    req.data = QJsonObject{{"TrackIndex", mFocusRow + 1}};
    QJsonObject reply;
    slink::instance()->request(req, reply);
}
