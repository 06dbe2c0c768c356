#include "PluginController.h"

#include "MainWidget.h"
#include "browser_operations.h"
#include "find_browser.h"
#include "follow_clock.h"
#include "page_follow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// A window manager answers a new mapping within a few ticks; showing the
// window again before then would only make it flicker.
constexpr int kIconicWaitTicks = 10;
// For this many ticks after showing, the window's place on the screen is
// checked against the one asked for.
constexpr int kPlaceCheckTicks = 20;

void prepareWindow(MainWidget *w)
{
    // The browser keeps the keyboard when the video appears: the window
    // manager is told the window was not shown by the user's input
    // (_NET_WM_USER_TIME 0). A click on the video still focuses it, and
    // the dialogs of its modules are windows of their own that take it.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace

PluginController *PluginController::instance()
{
    // Never destroyed: the process ends without tearing down its windows.
    static PluginController *self =
        new PluginController(platform::desktop_window_system(), platform::make_atspi_viewport());
    return self;
}

PluginController::PluginController(platform::window_system *ws,
                                   std::unique_ptr<platform::page_viewport> viewport,
                                   std::unique_ptr<follow_clock> clock)
    : mWs(ws), mClock(clock ? std::move(clock) : make_system_clock(this)),
      mViewport(std::move(viewport))
{
    mFollowTimer = new QTimer(this);
    connect(mFollowTimer, &QTimer::timeout, this, &PluginController::followBrowser);
    mGuiWatch = watch_dog::instance()->add("GUI Main", 30000);
    mKickTimer = new QTimer(this);
    connect(mKickTimer, &QTimer::timeout, this, &PluginController::kickWatchDog);
    mKickTimer->start(3000);
}

PluginController::~PluginController()
{
    // The program's controller lives to the end of the process; one made
    // for a test must not leave a watch nobody feeds.
    watch_dog::instance()->remove(mGuiWatch);
}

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
    prepareWindow(mMainWidget);
    mMainWidget->installEventFilter(this);
    mHwnd = platform::window_handle(mMainWidget->winId());
    mFollow =
        std::make_unique<page_follow>(mWs, mBrowser.get(), std::move(mViewport), mClock.get());
    mFollow->on_moved = [this] { moveToPage(); };
    mFollow->on_may_show = [this] { followBrowser(); };
    mFollow->paused = [this] { return !mMainWidget || mMainWidget->isFullScreen(); };
    mFollow->start();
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
        mFollow->tick(mVisible);
        moveToPage();
        // Shown only at a place known to be the page's.
        const bool show = mFollow->may_show();
        if (mIconicWaitTicks > 0)
            --mIconicWaitTicks;
        if (show != mMainWidget->isVisible()) {
            showWindow(show);
        } else if (show && mMainWidget->isMinimized() && mIconicWaitTicks == 0) {
            // A window manager iconifies an owned window with its owner and
            // may keep it so when the owner comes back: withdrawn and
            // mapped again, it is a normal window once more.
            mMainWidget->hide();
            showWindow(true);
        }
        // A change of the browser's windows (a restore moves it) starts
        // the check again; an idle tick asks nothing.
        const uint64_t notices = mWs->notices();
        if (notices != mPlaceNotices) {
            mPlaceNotices = notices;
            mPlaceCheckTicks = kPlaceCheckTicks;
        }
        if (show && mPlaceCheckTicks > 0) {
            --mPlaceCheckTicks;
            // A window manager that maps the window anew may put it where
            // it likes, or keep the size it had before the page's, and the
            // toolkit may not know: the screen decides.
            const QPoint to = mFollow->target();
            const QSize asked = mFollow->asked_size();
            platform::window_rect actual;
            if (mWs->rect(mHwnd, &actual)) {
                if (QPoint(actual.x, actual.y) != to)
                    mWs->move(mHwnd, to.x(), to.y());
                if (asked.isValid() && QSize(actual.width, actual.height) != asked)
                    mWs->resize(mHwnd, asked.width(), asked.height());
            }
        }
        return;
    }
    qWarning("Browser closed, exit!");
    releaseFromBrowser();
    mFollowTimer->stop();
    QCoreApplication::quit();
}

QPoint PluginController::offset() const
{
    return mFollow ? mFollow->offset() : QPoint();
}

QPoint PluginController::origin() const
{
    return mFollow ? mFollow->origin() : QPoint();
}

QPoint PluginController::browserCorner() const
{
    return mFollow ? mFollow->browser_corner() : QPoint();
}

void PluginController::showWindow(bool show)
{
    if (show) {
        // A minimised state the window manager gave the window would be
        // asked for again on mapping.
        mMainWidget->setWindowState(mMainWidget->windowState() & ~Qt::WindowMinimized);
        mIconicWaitTicks = kIconicWaitTicks;
        mPlaceCheckTicks = kPlaceCheckTicks;
    }
    mMainWidget->setVisible(show);
    // Showing a tool window makes the toolkit rewrite its owner.
    if (show)
        mWs->set_owner(mHwnd, mBrowser->hwnd());
    if (mFollow)
        mFollow->window_shown_or_hidden();
}

qreal PluginController::scale() const
{
    return mMainWidget ? mMainWidget->devicePixelRatioF() : 1.0;
}

QPoint PluginController::toWindow(const QPoint &screen) const
{
    const qreal k = scale();
    return QPoint(qRound(screen.x() / k), qRound(screen.y() / k));
}

QSize PluginController::screenSize() const
{
    const qreal k = scale();
    const QSize size = mMainWidget->size();
    return QSize(qRound(size.width() * k), qRound(size.height() * k));
}

void PluginController::moveToPage()
{
    // The toolkit places in its own pixels, the desktop's scale apart from
    // the screen's.
    const QPoint to = toWindow(mFollow->target());
    if (mMainWidget->pos() != to)
        mMainWidget->move(to);
    clipToPage();
}

void PluginController::clipToPage()
{
    QRect part;
    switch (mFollow->clip(screenSize(), &part)) {
    case page_follow::clip_kind::unknown:
        return;
    case page_follow::clip_kind::whole:
        setClip(nullptr);
        return;
    case page_follow::clip_kind::part:
        setClip(&part);
        return;
    }
}

void PluginController::setClip(const QRect *visible)
{
    if (visible ? (mClipped && *visible == mClip) : !mClipped)
        return;
    mClipped = visible != nullptr;
    mClip = visible ? *visible : QRect();
    if (!visible) {
        mWs->set_clip(mHwnd, nullptr);
        return;
    }
    // An empty part shows nothing.
    const platform::window_rect r{visible->x(), visible->y(), visible->width(), visible->height()};
    mWs->set_clip(mHwnd, &r);
}

bool PluginController::eventFilter(QObject *watched, QEvent *event)
{
    // The toolkit took a size the page did not ask for (a window manager's
    // answer to an older request): the screen is looked at again.
    if (watched == mMainWidget && event->type() == QEvent::Resize && mFollow &&
        mFollow->asked_size().isValid() && !mMainWidget->isFullScreen() &&
        screenSize() != mFollow->asked_size())
        mPlaceCheckTicks = kPlaceCheckTicks;
    return QObject::eventFilter(watched, event);
}

void PluginController::kickWatchDog()
{
    watch_dog::instance()->feed(mGuiWatch);
}

void PluginController::setGeometry(const QRect &rect)
{
    if (!mMainWidget || !mBrowser || mMainWidget->isFullScreen())
        return;
    mFollow->ask(rect);
    const qreal k = scale();
    mMainWidget->setGeometry(QRect(toWindow(mFollow->target()),
                                   QSize(qRound(rect.width() / k), qRound(rect.height() / k))));
    clipToPage();
}

void PluginController::setPageView(const QSize &view)
{
    if (mFollow)
        mFollow->show_view(view);
}

void PluginController::setVisible(bool visible)
{
    if (!mMainWidget)
        return;
    // Until the page's place is known the follow shows it.
    showWindow(mFollow ? mFollow->asked_visible(visible) : visible);
    mVisible = visible;
}

void PluginController::setFullScreen(bool on)
{
    if (!mMainWidget)
        return;
    // Full screen shows the whole window; the follow clips it again after.
    if (on)
        setClip(nullptr);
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
    prepareWindow(mMainWidget);
    mMainWidget->installEventFilter(this);
    mHwnd = platform::window_handle(mMainWidget->winId());
    mClipped = false;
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
