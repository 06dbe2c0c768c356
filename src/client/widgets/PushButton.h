#pragma once

#include <QPushButton>

// A button whose tooltip shows as soon as the cursor is over it.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent);

protected:
    bool event(QEvent *event) override;
};
