/*
 * Builds the dialog frame from nested layouts: title bar, split line, content and, when asked for,
 * a second line with a button row. Subclasses reach these parts through mDlgUI after the
 * constructor has run. The three mouse handlers share mDragging and mDragOffset to replace the
 * window moving that a frameless window lacks.
 */
#include "Dialog.h"

#include "Label.h"
#include "PushButton.h"
#include "Widget.h"

#include <client/common/process_end.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The object name lets a style sheet address the line; the parent owns it.
QFrame *newSplitLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName("splitLine");
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

} // namespace

Dialog::Dialog(int bottomBtnNum, QWidget *parent) : QDialog(parent)
{
    // Unsigned, so a negative count fails as well.
    if (unsigned(bottomBtnNum) > std::size(mDlgUI.bottomBtns))
        assert_fail("bottomBtnNum <= ARRAY_SIZE(mDlgUI.bottomBtns)");

    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);

    mDlgUI.layout = new QVBoxLayout(this);
    mDlgUI.layout->setContentsMargins(0, 0, 0, 0);
    mDlgUI.layout->setSpacing(0);

    mDlgUI.titleBar = new Widget(this);
    mDlgUI.titleBar->setFixedHeight(50);
    mDlgUI.titleLayout = new QHBoxLayout(mDlgUI.titleBar);
    mDlgUI.titleLayout->setContentsMargins(0, 0, 0, 0);
    mDlgUI.titleLayout->setSpacing(0);
    mDlgUI.title = new Label(mDlgUI.titleBar);
    mDlgUI.closeBtn = new PushButton(mDlgUI.titleBar);
    mDlgUI.closeBtn->setFixedSize(30, 30);
    mDlgUI.closeBtn->setObjectName("closeBtn");
    mDlgUI.closeBtn->setToolTip(tr("关闭"));
    // The lambda calls the virtual method at click time, so a subclass's override runs.
    connect(mDlgUI.closeBtn, &PushButton::clicked, this, [this] { closeBtnClicked(); });
    mDlgUI.titleLayout->addWidget(mDlgUI.title);
    mDlgUI.titleLayout->addWidget(mDlgUI.closeBtn);

    mDlgUI.splitLine = newSplitLine(this);
    mDlgUI.content = new Widget(this);
    // The title and button bars have fixed heights, so the content takes the height that is left.
    mDlgUI.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mDlgUI.layout->addWidget(mDlgUI.titleBar);
    mDlgUI.layout->addWidget(mDlgUI.splitLine);
    mDlgUI.layout->addWidget(mDlgUI.content);

    // With a count of 0 the bottom members stay null, as do the entries of bottomBtns from the
    // count on; subclasses must check before use.
    if (bottomBtnNum > 0) {
        mDlgUI.bottomBar = new Widget(this);
        mDlgUI.bottomBar->setFixedHeight(50);
        mDlgUI.bottomLayout = new QHBoxLayout(mDlgUI.bottomBar);
        mDlgUI.bottomLayout->setContentsMargins(0, 0, 0, 0);
        mDlgUI.bottomLayout->setSpacing(30);
        mDlgUI.bottomLayout->addStretch();
        for (int i = 0; i < bottomBtnNum; ++i) {
            auto *button = new PushButton(mDlgUI.bottomBar);
            button->setObjectName("commonBtn");
            button->setMinimumSize(80, 30);
            mDlgUI.bottomLayout->addWidget(button);
            mDlgUI.bottomBtns[i] = button;
        }
        mDlgUI.bottomLayout->addStretch();
        mDlgUI.bottomSplitLine = newSplitLine(this);
        mDlgUI.layout->addWidget(mDlgUI.bottomSplitLine);
        mDlgUI.layout->addWidget(mDlgUI.bottomBar, 0, Qt::AlignCenter);
    }
}

void Dialog::closeBtnClicked()
{
    done(0);
}

void Dialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The distance from the window's corner to the cursor stays constant during a drag. Window at
    // (100, 100), press at (130, 110): the offset is (30, 10), and a cursor at (200, 150) moves
    // the window to (170, 140).
    mDragOffset = event->globalPos() - pos();
    mDragging = true;
}

void Dialog::mouseMoveEvent(QMouseEvent *event)
{
    // The button check stops the window from following the cursor if the release never arrived
    // here.
    if (mDragging && event->buttons() != Qt::NoButton)
        move(event->globalPos() - mDragOffset);
    QDialog::mouseMoveEvent(event);
}

void Dialog::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button ends the drag, not just that of the left one.
    mDragging = false;
    QDialog::mouseReleaseEvent(event);
}
