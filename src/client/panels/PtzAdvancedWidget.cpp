/*
 * Builds three tab buttons over a stack of three pages and switches the page on a click. Buttons
 * and pages are matched by index: the order of the texts, of mTabBtns and of the pages in
 * slotButtonClicked has to agree. A channel change goes to all three pages, the hidden ones too,
 * so switching tabs needs no update.
 */
#include "PtzAdvancedWidget.h"

#include "PtzCruiseWidget.h"
#include "PtzPresetWidget.h"
#include "PtzTrailWidget.h"

#include <client/widgets/PushButton.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

PtzAdvancedWidget::PtzAdvancedWidget(QWidget *parent) : Widget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(5, 5, 5, 5);
    mBtnVessel = new Widget(this);
    mBtnVessel->setObjectName("ptzBtnVessel");
    auto *tabs = new QHBoxLayout(mBtnVessel);
    tabs->setSpacing(0);
    tabs->setContentsMargins(0, 0, 0, 0);
    mTabGroup = new QButtonGroup(this);
    // One tab stays checked: a click on the checked one does not release it.
    mTabGroup->setExclusive(true);
    const QString texts[3] = {tr("预置点"), tr("巡航"), tr("轨迹")};
    for (int i = 0; i < 3; ++i) {
        mTabBtns[i] = new PushButton(mBtnVessel);
        mTabBtns[i]->setFlat(true);
        mTabBtns[i]->setCheckable(true);
        mTabBtns[i]->setFixedSize(110, 26);
        mTabBtns[i]->setText(texts[i]);
        mTabGroup->addButton(mTabBtns[i]);
        tabs->addWidget(mTabBtns[i]);
    }
    // Matches the page made current below; setChecked does not emit buttonClicked, so the slot
    // does not do it.
    mTabBtns[0]->setChecked(true);
    mDetailBtn = new PushButton(this);
    mDetailBtn->setObjectName("detailBtn");
    mDetailBtn->setFlat(true);
    mDetailBtn->setMinimumSize(120, 32);
    mDetailBtn->setText("<<" + tr("收起"));
    header->addWidget(mBtnVessel);
    header->addStretch();
    header->addWidget(mDetailBtn);
    layout->addLayout(header);

    mStack = new QStackedWidget(this);
    // Made without a parent, as adding them to the stack gives them one.
    mPresetWidget = new PtzPresetWidget(nullptr);
    mCruiseWidget = new PtzCruiseWidget(nullptr);
    mTrailWidget = new PtzTrailWidget(nullptr);
    mStack->addWidget(mPresetWidget);
    mStack->addWidget(mCruiseWidget);
    mStack->addWidget(mTrailWidget);
    mStack->setCurrentWidget(mPresetWidget);
    layout->addWidget(mStack);

    // The overload is named because buttonClicked may also exist with an int argument.
    connect(mTabGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &PtzAdvancedWidget::slotButtonClicked);
    connect(mDetailBtn, &QPushButton::clicked, this, &PtzAdvancedWidget::foldBtnClicked);
}

void PtzAdvancedWidget::slotButtonClicked(QAbstractButton *button)
{
    // The order must be that of the texts in the constructor; an unknown button changes nothing.
    QWidget *pages[3] = {mPresetWidget, mCruiseWidget, mTrailWidget};
    for (int i = 0; i < 3; ++i)
        if (button == mTabBtns[i])
            mStack->setCurrentWidget(pages[i]);
}

void PtzAdvancedWidget::foldBtnClicked()
{
    // Hidden first, so a receiver of fold() that measures the layout already finds this part gone.
    hide();
    emit fold();
}

void PtzAdvancedWidget::chnChanged(int chn)
{
    mChannel = chn;
    mPresetWidget->setChannel(chn);
    mCruiseWidget->setChannel(chn);
    mTrailWidget->setChannel(chn);
}
