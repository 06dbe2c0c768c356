#include "WndToolBar.h"

#include <client/widgets/PushButton.h>

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QTimer>

WndToolBar::WndToolBar(QWidget *parent) : Widget(parent)
{
    setObjectName("WndToolBar");
    setFixedSize(400, 50);
    // A tool window over the video that never takes the focus from the view.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);

    mLayout = new QHBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(12);

    struct ButtonSpec
    {
        PushButton **button;
        const char *name;
        bool checkable;
        bool visible;
        QString toolTip;
    };
    const ButtonSpec specs[] = {
        {&cancelZoomBtn, "cancelZoomBtn", false, false, tr("取消放大")},
        {&ptzCtlBtn, "ptzCtlBtn", false, false, tr("云台控制")},
        {&smartBtn, "smartBtn", true, true, tr("显示AI智能规则和结果")},
        {&captureBtn, "captureBtn", false, true, tr("抓图")},
        {&talkingBtn, "talkingBtn", true, false, tr("开启语音对讲")},
        {&audioBtn, "audioBtn", true, false, tr("播放摄像机音频")},
        {&driveAwayBtn, "driveAwayBtn", false, false, tr("一键驱赶")},
    };
    for (const ButtonSpec &spec : specs) {
        auto *button = new PushButton(this);
        button->setFixedSize(30, 30);
        button->setObjectName(spec.name);
        button->setCheckable(spec.checkable);
        button->setToolTip(spec.toolTip);
        button->setVisible(spec.visible);
        mLayout->addWidget(button);
        *spec.button = button;
    }

    mHideTimer = new QTimer(this);
    mHideTimer->setInterval(5000);
    mHideTimer->setSingleShot(true);
    connect(mHideTimer, &QTimer::timeout, this, &WndToolBar::onHideTimeout);
}

void WndToolBar::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (visible) {
        // Without a window manager a tool window stays where it was mapped
        // in the stacking order; keep it over the video.
        raise();
        mHideTimer->start();
    } else {
        mHideTimer->stop();
    }
}

void WndToolBar::closeEvent(QCloseEvent *event)
{
    // The views own the bar for their whole life; only hiding it is allowed.
    event->ignore();
}

void WndToolBar::onHideTimeout()
{
    if (geometry().contains(QCursor::pos()))
        mHideTimer->start();
    else
        hide();
}
