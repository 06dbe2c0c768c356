#include "PluginController.h"

#include "MainWidget.h"
#include "browser_operations.h"
#include "find_browser.h"

#include <QCoreApplication>
#include <QTimer>

PluginController *PluginController::instance()
{
    // Never destroyed: the process ends without tearing down its windows.
    static PluginController *self = new PluginController(platform::desktop_window_system());
    return self;
}

PluginController::PluginController(platform::window_system *ws) : mWs(ws)
{
    mFollowTimer = new QTimer(this);
    connect(mFollowTimer, &QTimer::timeout, this, &PluginController::followBrowser);
    mGuiWatch = watch_dog::instance()->add("GUI Main", 30000);
    mKickTimer = new QTimer(this);
    connect(mKickTimer, &QTimer::timeout, this, &PluginController::kickWatchDog);
    mKickTimer->start(3000);
}

PluginController::~PluginController() = default;

bool PluginController::init(const browser_query &query)
{
    if (mMainWidget) {
        qCritical("Already initialized.\n");
        return false;
    }
    if (!mWs)
        qCritical("No window system to search.");
    mBrowser.reset(find_browser(mWs, query));
    if (!mBrowser) {
        qCritical("Create browser ops failed.\n");
        return false;
    }
    mMainWidget = new MainWidget;
    mHwnd = platform::window_handle(mMainWidget->winId());
    mFollowTimer->start(50);
    return bindToBrowser();
}

bool PluginController::bindToBrowser()
{
    const platform::window_handle render = mBrowser ? mBrowser->hwnd() : 0;
    if (mHwnd && mBrowser && render) {
        // An owner is a top-level window: the render window's top-level is
        // what the window system reports for it.
        platform::window_handle top = render;
        while (platform::window_handle up = mWs->parent(top))
            top = up;
        const platform::window_handle owner = mWs->owner(mHwnd);
        if (owner != 0 && (owner == render || owner == top)) {
            qWarning("Already binded to browser.");
        } else {
            mWs->set_frameless(mHwnd);
            mWs->set_owner(mHwnd, render);
            qDebug("Bind main widget %llx to browser %llx.", (unsigned long long)mHwnd,
                   (unsigned long long)render);
        }
        return true;
    }
    qCritical("Invalid window %p, %p %p.", reinterpret_cast<void *>(uintptr_t(mHwnd)),
              static_cast<void *>(mBrowser.get()), reinterpret_cast<void *>(uintptr_t(render)));
    return false;
}

void PluginController::releaseFromBrowser()
{
    if (mHwnd)
        mWs->set_owner(mHwnd, 0);
}

void PluginController::followBrowser()
{
    if (!mBrowser || !mMainWidget)
        return;
    if (mBrowser->is_valid()) {
        if (mMainWidget->isFullScreen())
            return;
        const bool show = mVisible && mBrowser->is_title_match();
        if (show != mMainWidget->isVisible()) {
            mMainWidget->setVisible(show);
            // Showing a tool window makes the toolkit rewrite its owner.
            if (show)
                mWs->set_owner(mHwnd, mBrowser->hwnd());
        }
        const QRect r = mBrowser->rect();
        mMainWidget->move(r.topLeft() + QPoint(mOffsetX, mOffsetY));
        return;
    }
    qWarning("Browser closed, exit!");
    releaseFromBrowser();
    mFollowTimer->stop();
    QCoreApplication::quit();
}

void PluginController::kickWatchDog()
{
    watch_dog::instance()->feed(mGuiWatch);
}

void PluginController::setGeometry(const QRect &rect)
{
    if (!mMainWidget || !mBrowser || mMainWidget->isFullScreen())
        return;
    mOffsetX = rect.x();
    mOffsetY = rect.y();
    mMainWidget->setGeometry(rect.translated(mBrowser->rect().topLeft()));
}

void PluginController::setVisible(bool visible)
{
    if (!mMainWidget)
        return;
    mMainWidget->setVisible(visible);
    if (visible)
        mWs->set_owner(mHwnd, mBrowser->hwnd());
    mVisible = visible;
}

void PluginController::setFullScreen(bool on)
{
    if (mMainWidget)
        mMainWidget->setFullScreen(on);
}

void PluginController::close()
{
    if (!mMainWidget)
        return;
    mFollowTimer->stop();
    mMainWidget->close();
    mMainWidget = nullptr;
    mHwnd = 0;
    mVisible = false;
    mClosed = true;
}

bool PluginController::reopen()
{
    if (!mClosed)
        return true;
    // The closed window is deleted at the next turn of the event loop; its
    // modules may still be on the stack (a dialog's loop), so it is not
    // deleted here.
    if (MainWidget::instance() || !mBrowser || !mBrowser->is_valid()) {
        qCritical("Main widget cannot be opened again.");
        return false;
    }
    mMainWidget = new MainWidget;
    mHwnd = platform::window_handle(mMainWidget->winId());
    mClosed = false;
    mFollowTimer->start(50);
    if (bindToBrowser())
        return true;
    close();
    return false;
}

void PluginController::quit()
{
    if (mHwnd)
        releaseFromBrowser();
    QCoreApplication::quit();
}

QJsonObject PluginController::dispatch(const QJsonObject &request)
{
    if (!mMainWidget) {
        qCritical("mMainWidget == NULL.");
        return QJsonObject();
    }
    return mMainWidget->dispatch(request);
}
