#pragma once

#include <QDialog>
#include <QPoint>

class Label;
class PushButton;
class Widget;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;

// A frameless dialog in the program's look: a title bar with a close
// button, a content area for the subclass and up to three bottom buttons.
// It moves when dragged with the left button.
class Dialog : public QDialog
{
    Q_OBJECT
public:
    // bottomBtnNum: 0 to 3; any other count ends the process.
    Dialog(int bottomBtnNum, QWidget *parent);

protected:
    // The close button; ends the dialog with 0 unless overridden.
    virtual void closeBtnClicked();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    struct DialogUI
    {
        QVBoxLayout *layout = nullptr;
        Widget *titleBar = nullptr;
        QHBoxLayout *titleLayout = nullptr;
        Label *title = nullptr;
        PushButton *closeBtn = nullptr;
        QFrame *splitLine = nullptr;
        Widget *content = nullptr;
        QFrame *bottomSplitLine = nullptr;
        Widget *bottomBar = nullptr;
        QHBoxLayout *bottomLayout = nullptr;
        PushButton *bottomBtns[3] = {nullptr, nullptr, nullptr};
    };
    DialogUI mDlgUI;

private:
    bool mDragging = false;
    QPoint mDragOffset;
};
