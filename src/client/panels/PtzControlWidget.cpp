/*
 * Builds a dialog from two widgets side by side and switches it between a folded width of 500 and
 * an unfolded width of 1300. The base widget asks for the unfolding and the advanced widget for
 * the folding, while a change of channel goes straight from the first to the second. Showing or
 * resizing the dialog moves it back to the bottom edge of one shared anchor window, which has to
 * be set before any placing can work.
 */
#include "PtzControlWidget.h"

#include "PtzAdvancedWidget.h"
#include "PtzBaseWidget.h"

#include <client/widgets/Label.h>
#include <client/widgets/PushButton.h>
#include <client/widgets/Widget.h>

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>

namespace {

QPointer<QWidget> &anchorWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

PtzControlWidget::PtzControlWidget(int channel, int channelCount, QWidget *parent)
    : Dialog(0, parent)
{
    setFixedWidth(500);
    mDlgUI.title->setText(tr("云台控制"));
    mLayout = new QHBoxLayout(mDlgUI.content);
    mLayout->setSpacing(0);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mBaseWidget = new PtzBaseWidget(channel, channelCount, mDlgUI.content);
    mBaseWidget->setFixedWidth(500);
    mAdvancedWidget = new PtzAdvancedWidget(mDlgUI.content);
    mAdvancedWidget->hide();
    mLayout->addWidget(mBaseWidget);
    mLayout->addWidget(mAdvancedWidget);

    connect(mBaseWidget, &PtzBaseWidget::unfold, this, &PtzControlWidget::unfold);
    connect(mAdvancedWidget, &PtzAdvancedWidget::fold, this, &PtzControlWidget::fold);
    connect(mBaseWidget, &PtzBaseWidget::chnChanged, mAdvancedWidget,
            &PtzAdvancedWidget::chnChanged);
}

void PtzControlWidget::setAnchorWindow(QWidget *window)
{
    anchorWindow() = window;
}

void PtzControlWidget::placeAtBottomCentre()
{
    QWidget *top = anchorWindow();
    if (!top) {
        qDebug("MainWidget is null, why?");
        return;
    }
    const QPoint g = top->mapToGlobal(QPoint(0, 0));
    // A dialog 500 wide and 400 high on a 1920 by 1080 window at 0,0 goes to x 710 and y 680.
    move(g.x() + (top->width() - width()) / 2, g.y() + top->height() - height());
}

void PtzControlWidget::setVisible(bool visible)
{
    if (visible)
        placeAtBottomCentre();
    Dialog::setVisible(visible);
}

void PtzControlWidget::resizeEvent(QResizeEvent *event)
{
    Dialog::resizeEvent(event);
    placeAtBottomCentre();
}

void PtzControlWidget::closeBtnClicked()
{
    done(0);
}

void PtzControlWidget::unfold()
{
    mBaseWidget->detailBtn()->hide();
    setFixedWidth(1300);
    placeAtBottomCentre();
    mAdvancedWidget->show();
}

void PtzControlWidget::fold()
{
    // The advanced part is hidden before the width shrinks, so the 500 left need hold only the
    // base part, which is fixed at that width.
    mBaseWidget->detailBtn()->show();
    mAdvancedWidget->hide();
    setFixedWidth(500);
    placeAtBottomCentre();
}
