/*
 * Fills the Dialog frame with an icon and a text side by side, and gives the bottom buttons their
 * texts and results. The base constructor makes the buttons, so their count must be known before
 * this body runs.
 */
#include "MessageBox.h"

#include "Label.h"
#include "PushButton.h"
#include "Widget.h"

#include <QHBoxLayout>
#include <QStyle>

namespace {

// Other bits are ignored, so the count stays within 0 to 2, below Dialog's limit of three.
int buttonCount(int buttons)
{
    return ((buttons & MessageBox::Confirm) ? 1 : 0) + ((buttons & MessageBox::Cancel) ? 1 : 0);
}

} // namespace

MessageBox::MessageBox(const QString &title, const QString &text, QWidget *parent, int icon,
                       int buttons)
    : Dialog(buttonCount(buttons), parent)
{
    setMinimumSize(500, 300);
    mContentLayout = new QHBoxLayout(mDlgUI.content);
    mContentLayout->setContentsMargins(30, 0, 0, 0);
    mContentLayout->setSpacing(30);
    mContentLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mIconLabel = new Label(mDlgUI.content);
    mTextLabel = new Label(text, mDlgUI.content);
    mContentLayout->addWidget(mIconLabel);
    mContentLayout->addWidget(mTextLabel);
    mDlgUI.title->setText(title);

    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    // NoIcon has no entry in the table, hence the shift by one: Warning is 3 and takes icons[2].
    if (icon >= Question && icon <= Critical) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        mIconLabel->setPixmap(style()->standardIcon(icons[icon - 1], nullptr, this).pixmap(size));
    }

    // Entries beyond the count are null, which the checks below rely on.
    mConfirmBtn = mDlgUI.bottomBtns[0];
    mCancelBtn = mDlgUI.bottomBtns[1];
    if (mConfirmBtn) {
        mConfirmBtn->setText(tr("确认"));
        connect(mConfirmBtn, &PushButton::clicked, this, [this] { done(1); });
    }
    if (mCancelBtn) {
        mCancelBtn->setText(tr("取消"));
        connect(mCancelBtn, &PushButton::clicked, this, [this] { done(0); });
    }
}
