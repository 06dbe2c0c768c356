/*
 * Lists the cruise paths of one channel and turns cell edits and button clicks into frmPTZCruise
 * requests. The names are loaded when the panel is shown or gets another channel, and an edited
 * name is sent at once. mWriting tells the panel's own cell writes from the user's. The buttons
 * act on mFocusRow, the row last clicked or edited; rows count from 0 and path numbers from 1, so
 * requests that name a path send the row plus one.
 */
#include "PtzCruiseWidget.h"

#include "CruiseCfgDialog.h"
#include "ptz_table.h"

#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/widgets/MessageBox.h>
#include <client/widgets/PushButton.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QTableWidget>
#include <QVBoxLayout>

// The path count is fixed here because it sizes the table and bounds the row checks: 1 on product
// type 2, otherwise 32.
PtzCruiseWidget::PtzCruiseWidget(QWidget *parent)
    : Widget(parent), mPathCount(device_login::get().ProductType == 2 ? 1 : 32)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(30);
    layout->setContentsMargins(5, 0, 20, 15);
    mPathTable = makePtzTable(this, {tr("序号"), tr("巡航路径名称")}, {150, 500}, mPathCount);
    numberPtzRows(mPathTable);
    layout->addWidget(mPathTable);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    PushButton **btns[3] = {&mSetBtn, &mCallBtn, &mStopBtn};
    const QString texts[3] = {tr("设置"), tr("调用"), tr("停止")};
    for (int i = 0; i < 3; ++i) {
        *btns[i] = new PushButton(this);
        (*btns[i])->setObjectName("commonBtn");
        (*btns[i])->setFixedSize(71, 30);
        (*btns[i])->setText(texts[i]);
        buttons->addWidget(*btns[i]);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(mSetBtn, &QPushButton::clicked, this, &PtzCruiseWidget::setBtnClicked);
    connect(mCallBtn, &QPushButton::clicked, this, &PtzCruiseWidget::runBtnClicked);
    connect(mStopBtn, &QPushButton::clicked, this, &PtzCruiseWidget::stopBtnClicked);
    connect(mPathTable, &QTableWidget::cellClicked, this, &PtzCruiseWidget::tableCellClicked);
    // Connected after the rows are numbered, so filling the table above does not reach
    // tableCellChanged.
    connect(mPathTable, &QTableWidget::cellChanged, this, &PtzCruiseWidget::tableCellChanged);
}

void PtzCruiseWidget::setName(int row, const QString &name)
{
    // The flag passed is the one tableCellChanged tests, which keeps a loaded name from being sent
    // back as an edit.
    writePtzCell(mPathTable, row, 1, name, &mWriting);
}

void PtzCruiseWidget::setVisible(bool visible)
{
    if (visible)
        refreshCruiseNames();
    Widget::setVisible(visible);
}

void PtzCruiseWidget::setChannel(int chn)
{
    if (chn == mChannel)
        return;
    mChannel = chn;
    // Another channel's names must not stay: Set would send them.
    if (!refreshCruiseNames())
        for (int r = 0; r < mPathCount; ++r)
            setName(r, QString());
}

bool PtzCruiseWidget::refreshCruiseNames()
{
    slink_request req("frmPTZCruise", 5, mChannel);
    QJsonObject reply;
    // A failed request returns before any cell is touched, so the old names stay; setChannel
    // depends on the result to empty them itself.
    if (!slink::instance()->request(req, reply))
        return false;
    const QJsonArray names = reply.value("NameList").toArray();
    // Rows past the end of the reply are emptied: 3 names for 32 paths fill rows 0 to 2 and clear
    // rows 3 to 31.
    for (int r = 0; r < mPathCount; ++r)
        setName(r, r < names.size() ? names.at(r).toString() : QString());
    return true;
}

void PtzCruiseWidget::tableCellClicked(int row, int column)
{
    Q_UNUSED(column);
    mFocusRow = row;
}

void PtzCruiseWidget::tableCellChanged(int row, int column)
{
    Q_UNUSED(column);
    // Only the user's edit of a name renames the path.
    if (mWriting || row < 0 || row >= mPathCount || isHidden())
        return;
    // An edit started from the keyboard gives no cellClicked, so the edited row is made the focus
    // row here for the buttons.
    mFocusRow = row;
    slink_request req("frmPTZCruise", 6, mChannel);
    req.data = QJsonObject{{"No", row + 1}, {"Name", mPathTable->item(row, 1)->text()}};
    QJsonObject reply;
    if (!slink::instance()->request(req, reply))
        qCritical("SET_CRUISE_NAME failed.");
}

void PtzCruiseWidget::setBtnClicked()
{
    if (mFocusRow < 0 || mFocusRow >= mPathCount)
        return;
    const int path = mFocusRow + 1;
    // Kept outside the block so that the result outlives the dialog, which is destroyed before the
    // name is sent.
    int result = 0;
    {
        CruiseCfgDialog dialog(mChannel, path, this);
        // Without the preset list there is nothing to choose from.
        if (!dialog.loadChoices())
            return;
        result = dialog.exec();
    }
    if (result == 0)
        return;
    QString name = mPathTable->item(mFocusRow, 1)->text();
    // A path set without a name gets a default one: row 2 becomes path 3 and is named 巡航3. It is
    // written to the table first, then sent.
    if (name.isEmpty()) {
        name = tr("巡航") + QString::number(path);
        setName(mFocusRow, name);
    }
    slink_request req("frmPTZCruise", 6, mChannel);
    req.data = QJsonObject{{"No", path}, {"Name", name}};
    QJsonObject reply;
    // The names are read back after a successful rename, so the table shows what the device
    // reports.
    if (slink::instance()->request(req, reply))
        refreshCruiseNames();
    else
        qCritical("SET_CRUISE_NAME failed.");
}

void PtzCruiseWidget::runBtnClicked()
{
    // The path's points are asked for first. A failed request and an empty Cruise array end in the
    // same prompt, and no run is sent.
    slink_request req("frmPTZCruise", 0, mChannel);
    req.data = QJsonObject{{"CruisePath", mFocusRow + 1}};
    QJsonObject reply;
    if (!slink::instance()->request(req, reply) || reply.value("Cruise").toArray().isEmpty()) {
        MessageBox box(tr("温馨提示"), tr("巡航设置为空,请先添加预置点信息!"), this,
                       MessageBox::Information, MessageBox::Confirm);
        box.exec();
        return;
    }
    sendRun(1);
}

void PtzCruiseWidget::stopBtnClicked()
{
    sendRun(0);
}

// Run is 1 for a call and 0 for a stop; both go to the path of the focus row, which is path 1
// until a row is clicked or edited.
void PtzCruiseWidget::sendRun(int run)
{
    slink_request req("frmPTZCruise", 4, mChannel);
    req.data = QJsonObject{{"CruisePath", mFocusRow + 1}, {"Run", run}};
    QJsonObject reply;
    slink::instance()->request(req, reply);
}
