/*
 * Edits the points of one cruise path on one channel through slink requests. Showing the dialog
 * loads the preset choices and then the path's points, and a successful load is not repeated. Add
 * and delete send a request and, when it succeeds, read the whole path back, so the table and
 * mPointCount follow the reply and not the click. That count limits both buttons and decides the
 * dialog's result on closing.
 */
#include "CruiseCfgDialog.h"

#include "ptz_table.h"

#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/widgets/ComboBox.h>
#include <client/widgets/Label.h>
#include <client/widgets/PushButton.h>
#include <client/widgets/Widget.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QTableWidget>
#include <QVBoxLayout>

CruiseCfgDialog::CruiseCfgDialog(int channel, int path, QWidget *parent)
    : Dialog(3, parent), mChannel(channel), mPath(path)
{
    mDlgUI.title->setText(tr("巡航设置"));
    auto *layout = new QVBoxLayout(mDlgUI.content);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);
    // loadCruisePoints writes to the items by row and column without a null test, so the four
    // columns and the maxPoints rows asked for here must stay in step with it.
    mPointTable = makePtzTable(mDlgUI.content,
                               {tr("预置点"), tr("预置点名称"), tr("巡航时间"), tr("巡航速度")}, {},
                               maxPoints);
    mPointTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(mPointTable);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The dwell and speed labels are not hidden later, so their pointers are dropped here.
    Label *unused = nullptr;
    mPresetNoCombo = addChoice(row, tr("预置点"), &mPresetNoLabel);
    mPresetNameCombo = addChoice(row, tr("预置点名称"), &mPresetNameLabel);
    mDwellCombo = addChoice(row, tr("巡航时间"), &unused);
    mSpeedCombo = addChoice(row, tr("巡航速度"), &unused);
    layout->addLayout(row);

    // Both preset fields go out with a point: the two lists name the same
    // preset at the same index.
    connect(mPresetNoCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), mPresetNameCombo,
            &QComboBox::setCurrentIndex);
    // The two connections do not chase each other: QComboBox emits currentIndexChanged only when
    // the index really changes, so the echo ends at the combo that started it.
    connect(mPresetNameCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), mPresetNoCombo,
            &QComboBox::setCurrentIndex);

    const QString texts[3] = {tr("增加"), tr("删除"), tr("退出")};
    for (int i = 0; i < 3; ++i)
        mDlgUI.bottomBtns[i]->setText(texts[i]);
    connect(mDlgUI.bottomBtns[0], &QPushButton::clicked, this, &CruiseCfgDialog::addBtnClicked);
    connect(mDlgUI.bottomBtns[1], &QPushButton::clicked, this, &CruiseCfgDialog::deleteBtnClicked);
    connect(mDlgUI.bottomBtns[2], &QPushButton::clicked, this, [this] { closeBtnClicked(); });
}

ComboBox *CruiseCfgDialog::addChoice(QHBoxLayout *row, const QString &text, Label **label)
{
    *label = new Label(text, mDlgUI.content);
    (*label)->setMinimumWidth(120);
    auto *combo = new ComboBox(mDlgUI.content);
    combo->setMinimumWidth(100);
    row->addWidget(*label);
    row->addWidget(combo);
    return combo;
}

bool CruiseCfgDialog::loadChoices()
{
    if (mLoaded)
        return true;
    slink_request req("frmPTZPresetV2", 0, mChannel);
    QJsonObject reply;
    if (!slink::instance()->request(req, reply))
        return false;
    // Set only after a reply, so a failed read is tried again at the next show, while a later show
    // does not append the same items twice.
    mLoaded = true;
    const QJsonArray list = reply.value("PresetList").toArray();
    // Each preset adds one item to both combos, with 0 or an empty text for a missing field,
    // because skipping one would shift the indexes that pair them.
    for (int i = 0; i < list.size() && i < 256; ++i) {
        const QJsonObject c = list.at(i).toObject();
        mPresetNoCombo->addItem(QString::number(c.value("No").toInt(0)));
        mPresetNameCombo->addItem(c.value("Name").toString());
    }
    if (device_login::get().ProductType == 2) {
        for (const char *d : {"30", "60", "90", "120"})
            mDwellCombo->addItem(d);
        mSpeedCombo->addItem("8");
    } else {
        for (int d = 1; d <= 60; ++d)
            mDwellCombo->addItem(QString::number(d));
    }
    for (int s = 1; s <= 16; ++s)
        mSpeedCombo->addItem(QString::number(s));

    // One of the two preset fields is shown: the number for a nonzero protocol type, otherwise the
    // name. The hidden combo still follows the visible one, so addBtnClicked can send both.
    const bool byNumber = slink::instance()->channel_protocol_type(mChannel) != 0;
    mPresetNameLabel->setVisible(!byNumber);
    mPresetNameCombo->setVisible(!byNumber);
    mPointTable->setColumnHidden(1, byNumber);
    mPresetNoLabel->setVisible(byNumber);
    mPresetNoCombo->setVisible(byNumber);
    mPointTable->setColumnHidden(0, !byNumber);
    loadCruisePoints();
    return true;
}

void CruiseCfgDialog::setVisible(bool visible)
{
    // The choices are filled before the base shows the dialog; after an earlier successful
    // loadChoices this call returns at once.
    if (visible)
        loadChoices();
    Dialog::setVisible(visible);
}

void CruiseCfgDialog::loadCruisePoints()
{
    // Reset before the request, so that a failed read leaves a count of 0, which stops
    // deleteBtnClicked and makes the dialog close with 0.
    mPointCount = 0;
    clearPtzTable(mPointTable);
    // The second argument picks the operation on the path: 0 reads, as here, 1 adds a point and 2
    // deletes.
    slink_request req("frmPTZCruise", 0, mChannel);
    req.data = QJsonObject{{"CruisePath", mPath}};
    QJsonObject reply;
    if (!slink::instance()->request(req, reply)) {
        qCritical("GET_CRUISE_PRESET failed.");
        return;
    }
    const QJsonArray points = reply.value("Cruise").toArray();
    for (int r = 0; r < maxPoints && r < points.size(); ++r) {
        const QJsonObject p = points.at(r).toObject();
        mPointTable->item(r, 0)->setText(QString::number(p.value("PresetNo").toInt(0)));
        mPointTable->item(r, 1)->setText(p.value("PresetName").toString());
        mPointTable->item(r, 2)->setText(QString::number(p.value("Dwell").toInt(0)));
        mPointTable->item(r, 3)->setText(QString::number(p.value("Speed").toInt(0)));
    }
    // Counts the whole reply, not the rows shown: 40 points would fill 32 rows, count as 40 and
    // block adding.
    mPointCount = points.size();
}

void CruiseCfgDialog::addBtnClicked()
{
    // A point needs a chosen preset and room in the path.
    if (mPresetNoCombo->currentIndex() < 0 ||
        mPresetNoCombo->currentIndex() != mPresetNameCombo->currentIndex() ||
        mPointCount >= maxPoints)
        return;
    slink_request req("frmPTZCruise", 1, mChannel);
    req.data = QJsonObject{{"CruisePath", mPath},
                           {"PresetNo", mPresetNoCombo->currentText().toInt()},
                           {"PresetName", mPresetNameCombo->currentText()},
                           {"Dwell", mDwellCombo->currentText().toInt()},
                           {"Speed", mSpeedCombo->currentText().toInt()}};
    QJsonObject reply;
    if (slink::instance()->request(req, reply))
        loadCruisePoints();
    else
        qCritical("ADD_CRUISE_PRESET failed.");
}

void CruiseCfgDialog::deleteBtnClicked()
{
    if (mPointCount <= 0)
        return;
    slink_request req("frmPTZCruise", 2, mChannel);
    // The request names only the path, so the row selected in the table has no influence on what
    // is removed.
    req.data = QJsonObject{{"CruisePath", mPath}};
    QJsonObject reply;
    if (slink::instance()->request(req, reply))
        loadCruisePoints();
    else
        qCritical("DEL_CRUISE_PRESET failed.");
}

void CruiseCfgDialog::closeBtnClicked()
{
    done(mPointCount > 0 ? 1 : 0);
}
