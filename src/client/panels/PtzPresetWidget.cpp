/*
 * Shows one channel's presets in a table beside a number and name form, and sets, calls or clears
 * a preset through frmPTZPresetV2 requests. Data goes from the device to the table and from there
 * to the form: refreshPresets fills the rows, and tableCellClicked copies one into the edits. The
 * buttons read the edits and not the table, so a number that is not listed can be typed. A
 * successful set or clear loads the table again.
 */
#include "PtzPresetWidget.h"

#include "PresetOpCode.h"
#include "ptz_table.h"

#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/widgets/Label.h>
#include <client/widgets/LineEdit.h>
#include <client/widgets/MessageBox.h>
#include <client/widgets/PushButton.h>

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QJsonArray>
#include <QTableWidget>
#include <QVBoxLayout>

PtzPresetWidget::PtzPresetWidget(QWidget *parent) : Widget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(30);
    layout->setContentsMargins(5, 0, 0, 15);

    mTable = makePtzTable(this, {tr("预置点"), tr("预置点名称")}, {80, 300}, rowCount);
    // The table is read-only; a name is changed through the form and the set button.
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(mTable);

    auto *right = new QVBoxLayout;
    right->setSpacing(20);
    right->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    form->setSpacing(30);
    form->setContentsMargins(0, 0, 0, 0);
    mNumberLabel = new Label(tr("预置点"), this);
    mNumberEdit = new LineEdit(this);
    mNumberEdit->setMaximumSize(60, 32);
    mNumberEdit->setAlignment(Qt::AlignCenter);
    mNumberEdit->setInputMethodHints(Qt::ImhPreferNumbers);
    mNumberEdit->setValidator(new QIntValidator(0, maxPresetNo(), mNumberEdit));
    mNameLabel = new Label(tr("预置点名称"), this);
    mNameEdit = new LineEdit(this);
    mNameEdit->setMaximumSize(220, 32);
    mNameEdit->setAlignment(Qt::AlignCenter);
    form->addRow(mNumberLabel, mNumberEdit);
    form->addRow(mNameLabel, mNameEdit);
    right->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    PushButton **btns[3] = {&mSetBtn, &mRunBtn, &mClearBtn};
    const QString texts[3] = {tr("设置"), tr("调用"), tr("清除")};
    for (int i = 0; i < 3; ++i) {
        *btns[i] = new PushButton(this);
        (*btns[i])->setObjectName("commonBtn");
        (*btns[i])->setFixedSize(71, 30);
        (*btns[i])->setText(texts[i]);
        buttons->addWidget(*btns[i]);
    }
    right->addLayout(buttons);
    right->addStretch();
    layout->addLayout(right);

    connect(mSetBtn, &QPushButton::clicked, this, &PtzPresetWidget::setBtnClicked);
    connect(mRunBtn, &QPushButton::clicked, this, &PtzPresetWidget::runBtnClicked);
    connect(mClearBtn, &QPushButton::clicked, this, &PtzPresetWidget::clearBtnClicked);
    connect(mNameEdit, &QLineEdit::textChanged, this, &PtzPresetWidget::nameEditTextChanged);
    connect(mTable, &QTableWidget::cellClicked, this, &PtzPresetWidget::tableCellClicked);
}

void PtzPresetWidget::setChannel(int chn)
{
    // The same channel sends no request; showing the panel is what reloads an unchanged channel.
    if (chn == mChannel)
        return;
    mChannel = chn;
    refreshPresets(0);
}

void PtzPresetWidget::setVisible(bool visible)
{
    if (visible)
        refreshPresets(0);
    Widget::setVisible(visible);
}

void PtzPresetWidget::refreshPresets(int row)
{
    // The form and table are emptied before the request, so a failed load leaves them blank and
    // not with another channel's presets, which the buttons would act on.
    mNumberEdit->clear();
    mNameEdit->clear();
    clearPtzTable(mTable);
    mTable->clearSelection();
    slink_request req("frmPTZPresetV2", 0, mChannel);
    QJsonObject reply;
    if (!slink::instance()->request(req, reply))
        return;
    const QJsonArray list = reply.value("PresetList").toArray();
    // Entries go in by their place in the list, not by their number: preset 5 stands in row 0 if
    // it comes first. Entries past 256 are dropped, and rows past a shorter list stay empty.
    for (int i = 0; i < rowCount && i < list.size(); ++i) {
        const QJsonObject entry = list.at(i).toObject();
        mTable->item(i, 0)->setText(QString::number(entry.value("No").toInt(0)));
        mTable->item(i, 1)->setText(entry.value("Name").toString());
    }
    // Fills the form from the wanted row; with an empty list this only clears the edits.
    tableCellClicked(row, 0);
}

void PtzPresetWidget::tableCellClicked(int row, int column)
{
    Q_UNUSED(column);
    // Cleared before the row is looked at, so that clicking an empty row leaves nothing selected.
    mTable->clearSelection();
    if (row < 0 || row >= rowCount)
        row = 0;
    const QString no = mTable->item(row, 0)->text();
    // An empty number marks a row without a preset. The name is no test, since a preset may have
    // none.
    if (no.isEmpty()) {
        mNumberEdit->clear();
        mNameEdit->clear();
        return;
    }
    mTable->selectRow(row);
    mNumberEdit->setText(no);
    mNameEdit->setText(mTable->item(row, 1)->text());
}

int PtzPresetWidget::maxPresetNo()
{
    return device_login::get().ProductType == 2 ? 15 : 255;
}

int PtzPresetWidget::presetNumber() const
{
    // The validator lets a number beyond the range stand while it is typed:
    // only one the camera has is sent.
    bool ok = false;
    const int no = mNumberEdit->text().toInt(&ok, 10);
    // Empty text fails the conversion and gives -1. On product type 2, 15 is accepted while 16
    // gives -1.
    return ok && no >= 0 && no <= maxPresetNo() ? no : -1;
}

bool PtzPresetWidget::sendPresetOp(int opCode, int no)
{
    slink_request req("frmPTZPresetV2", 1, mChannel);
    // The name edit's text goes along with every operation, call and clear included.
    req.data = QJsonObject{{"OpCode", opCode}, {"Name", mNameEdit->text()}, {"No", no}};
    QJsonObject reply;
    return slink::instance()->request(req, reply);
}

void PtzPresetWidget::prompt(const QString &text)
{
    MessageBox box(tr("温馨提示"), text, this, MessageBox::Information, MessageBox::Confirm);
    box.exec();
}

void PtzPresetWidget::setBtnClicked()
{
    const int protocol = slink::instance()->channel_protocol_type(mChannel);
    const bool noNumber = mNumberEdit->text().isEmpty();
    if (noNumber && protocol != 0) {
        prompt(tr("添加预置点不能为空"));
        return;
    }
    if (mNameEdit->text().isEmpty()) {
        prompt(tr("添加预置点名称不能为空"));
        return;
    }
    // A channel of protocol 0 may store a preset without a number, as 0.
    const int no = noNumber ? 0 : presetNumber();
    // Catches a typed number out of range: 300 gives -1 here, while an empty number on protocol 0
    // has already become 0 and passes.
    if (no < 0) {
        prompt(tr("添加预置点不能为空"));
        return;
    }
    // After a failed set the form keeps what was typed, so the user can try again.
    if (sendPresetOp(PRESET_SET, no))
        refreshPresets(0);
}

int PtzPresetWidget::numberToSend()
{
    // Call and clear go by number: a preset may have no name.
    const int no = presetNumber();
    if (no < 0)
        prompt(tr("添加预置点不能为空"));
    return no;
}

void PtzPresetWidget::runBtnClicked()
{
    const int no = numberToSend();
    if (no >= 0)
        sendPresetOp(PRESET_CALL, no);
}

void PtzPresetWidget::clearBtnClicked()
{
    const int no = numberToSend();
    if (no >= 0 && sendPresetOp(PRESET_CLEAR, no))
        refreshPresets(0);
}

void PtzPresetWidget::nameEditTextChanged(const QString &text)
{
    // The limit counts UTF-8 bytes, not characters: nine Chinese characters of 3 bytes take 27 and
    // fit, ten take 30 and do not.
    if (text.toUtf8().size() <= maxNameBytes)
        return;
    // Whole characters just typed before the cursor go until the name fits;
    // a surrogate pair goes as one.
    QString name = text;
    int cursor = mNameEdit->cursorPosition();
    // With a tenth such character typed at the end, one pass removes it: 30 bytes become 27 and
    // the cursor goes from 10 to 9. The cursor test ends the loop when nothing is left before it.
    while (name.toUtf8().size() > maxNameBytes && cursor > 0) {
        int width = 1;
        if (cursor >= 2 && name.at(cursor - 1).isLowSurrogate() &&
            name.at(cursor - 2).isHighSurrogate())
            width = 2;
        name.remove(cursor - width, width);
        cursor -= width;
    }
    // setText emits textChanged again, so this slot is entered a second time; a name that now fits
    // returns at the size check.
    mNameEdit->setText(name);
    // setText leaves the cursor at the end, so it is put back where the user was typing, which
    // matters for an edit in the middle of a name.
    mNameEdit->setCursorPosition(cursor);
}
