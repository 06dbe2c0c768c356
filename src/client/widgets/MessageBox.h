#pragma once

#include "Dialog.h"

class QHBoxLayout;

// A Dialog with an icon, a text and up to two buttons. Run modally; the
// result is 1 when confirmed, 0 when cancelled or closed.
class MessageBox : public Dialog
{
    Q_OBJECT
public:
    enum Icon { NoIcon = 0, Question = 1, Information = 2, Warning = 3, Critical = 4 };
    enum Button { Confirm = 0x1, Cancel = 0x2 };

    // icon: one of Icon (others show none); buttons: bits of Button, each
    // set bit adds one button (the first confirms, the second cancels).
    MessageBox(const QString &title, const QString &text, QWidget *parent, int icon, int buttons);

private:
    QHBoxLayout *mContentLayout = nullptr;
    Label *mIconLabel = nullptr;
    Label *mTextLabel = nullptr;
    PushButton *mConfirmBtn = nullptr;
    PushButton *mCancelBtn = nullptr;
};
