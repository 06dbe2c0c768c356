#include "PluginController.h"

#include "MainWidget.h"
#include "browser_operations.h"
#include "find_browser.h"

#include <client/common/system_util.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Without a page to follow, how often the browser is asked again (an
// accessibility bus that starts late, a page still loading).
constexpr qint64 kLocateAgainMs = 3000;
// The page's place is asked for on every tick for this many ticks after a
// change notice of the browser window (a key or button press, a move, a new
// title) or a change of the answer (a bar sliding in), and once a second
// otherwise (a bar the page opens by itself).
constexpr int kBusyTicks = 20;
constexpr qint64 kQuietAskMs = 1000;
// While the page moves, how soon after an answer it is asked again.
constexpr int kMovingAskMs = 10;
// Back on the page's tab, or with the browser restored, the window waits
// this long at most for the page to tell its place again.
constexpr qint64 kFreshAnswerMs = 300;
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
// A browser asked for the first time may build its accessibility tree only
// then: the page is searched for this often, the window kept hidden, for
// this long before the corner is taken instead.
constexpr qint64 kLocateSoonMs = 250;
constexpr qint64 kFirstSearchMs = 4000;
// Searches cut short by a browser too slow to answer (a loaded machine)
// may still find the page: they are given this much longer.
constexpr qint64 kSlowSearchMs = 12000;
// Under change notices that never stop, an answer is taken all the same
// after this many were asked too early.
constexpr int kMaxStaleAnswers = 20;
// A browser whose tree stays as it was before a change of its window is
// believed after this many answers (the page may truly not have moved).
constexpr int kMaxUnchangedAnswers = 200;

} // namespace

PluginController *PluginController::instance()
{
    // Never destroyed: the process ends without tearing down its windows.
    static PluginController *self =
        new PluginController(platform::desktop_window_system(), platform::make_atspi_viewport());
    return self;
}

PluginController::PluginController(platform::window_system *ws,
                                   std::unique_ptr<platform::page_viewport> viewport)
    : mWs(ws), mViewport(std::move(viewport))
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
    // The follow timer then answers from the window system's change
    // notices: an idle tick asks the X server nothing.
    mTop = mBrowser->hwnd();
    while (platform::window_handle up = mWs->parent(mTop))
        mTop = up;
    mWs->watch(mBrowser->hwnd());
    mWs->watch(mTop);
    mPageTitle = mWs->text(mTop);
    locatePage();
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
        // An unmapped or iconified browser window shows nothing to cover.
        const bool wanted = mVisible && mBrowser->is_title_match() && mWs->is_shown(mTop);
        if (wanted != mWanted) {
            mWanted = wanted;
            // Whatever changed while hidden is not known yet, and an answer
            // asked before (for another tab) is not this page's.
            ++mPlaceChanges;
            mBusyTicks = kBusyTicks;
            if (wanted)
                startFirstSearch();
            // The last place was taken as the page went (a new tab's bars
            // showing): it is asked for again before the window shows.
            mFreshAnswerDueMs =
                wanted && mWantedBefore && mPageKnown && mViewport && mViewport->located()
                    ? qint64(system_util::now_ms()) + kFreshAnswerMs
                    : 0;
            mWantedBefore = mWantedBefore || wanted;
        }
        if (wanted)
            followPage();
        moveToPage();
        // Shown only at a place known to be the page's.
        const bool show = wanted && placeSettled() && !awaitingFreshAnswer();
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
            const QPoint to = origin() + QPoint(mOffsetX, mOffsetY);
            platform::window_rect actual;
            if (mWs->rect(mHwnd, &actual)) {
                if (QPoint(actual.x, actual.y) != to)
                    mWs->move(mHwnd, to.x(), to.y());
                if (mAskedSize.isValid() && QSize(actual.width, actual.height) != mAskedSize)
                    mWs->resize(mHwnd, mAskedSize.width(), mAskedSize.height());
            }
        }
        return;
    }
    qWarning("Browser closed, exit!");
    releaseFromBrowser();
    mFollowTimer->stop();
    QCoreApplication::quit();
}

QPoint PluginController::origin() const
{
    if (!mBrowser)
        return QPoint();
    return mPageKnown ? browserCorner() + mPageDelta : mBrowser->rect().topLeft();
}

QPoint PluginController::browserCorner() const
{
    // The page keeps its place from the frame the user sees: a maximise
    // takes the shadow away at once, while the browser may tell the page's
    // new place seconds later. The shadow counts only where the window
    // followed is the top-level one that draws it.
    const QRect followed = mBrowser->rect();
    platform::window_rect top;
    if (!mWs->rect(mTop, &top) || QRect(top.x, top.y, top.width, top.height) != followed)
        return followed.topLeft();
    const platform::window_insets shadow = mWs->frame_extents(mTop);
    return followed.topLeft() + QPoint(shadow.left, shadow.top);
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
    // Whatever changed while hidden is not known yet.
    mBusyTicks = kBusyTicks;
}

void PluginController::moveToPage()
{
    const QPoint to = origin() + QPoint(mOffsetX, mOffsetY);
    if (mMainWidget->pos() != to)
        mMainWidget->move(to);
    clipToPage();
}

void PluginController::clipToPage()
{
    // The window has the size the page asked for, but only what lies over
    // the page's viewport is the page's: a page taller than the browser's
    // window, or scrolled up, must not be covered beyond it. Without the
    // page's place the browser's top-level window bounds it.
    platform::window_rect top;
    if (!mWs->rect(mTop, &top))
        return;
    QRect bound(top.x, top.y, top.width, top.height);
    if (mPageKnown && mPageSize.isValid())
        bound &= QRect(browserCorner() + mPageDelta, mPageSize);
    const QRect window(origin() + QPoint(mOffsetX, mOffsetY), mMainWidget->size());
    const QRect visible = window & bound;
    if (visible == window) {
        setClip(nullptr);
        return;
    }
    const QRect part =
        visible.isEmpty() ? QRect(0, 0, 0, 0) : visible.translated(-window.topLeft());
    setClip(&part);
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

bool PluginController::answerPredatesWindow(const platform::window_rect &page)
{
    if (!mPageKnown)
        return false;
    const QRect answer(page.x, page.y, page.width, page.height);
    const QRect window = mBrowser->rect();
    // The page moves with the window's corner, and its size with the
    // window's; a browser part way through its new layout may already tell
    // one of the two.
    const bool cornerMoved = window.topLeft() != mTakenWindow.topLeft();
    return (cornerMoved && answer.topLeft() == mTakenPage.topLeft()) ||
           (window != mTakenWindow && answer == mTakenPage);
}

void PluginController::takePage(const platform::window_rect &page)
{
    mTakenPage = QRect(page.x, page.y, page.width, page.height);
    mTakenWindow = mBrowser->rect();
    const QPoint delta = mTakenPage.topLeft() - browserCorner();
    if (!mPageKnown || delta != mPageDelta)
        qDebug("Page viewport at %d,%d of the browser window.", delta.x(), delta.y());
    mPageDelta = delta;
    mPageSize = QSize(page.width, page.height);
    mPageKnown = true;
}

bool PluginController::awaitingFreshAnswer()
{
    if (mFreshAnswerDueMs != 0 && qint64(system_util::now_ms()) >= mFreshAnswerDueMs)
        mFreshAnswerDueMs = 0;
    return mFreshAnswerDueMs != 0;
}

bool PluginController::placeSettled() const
{
    if (mPageKnown || !mViewport || !mViewport->searchable())
        return true;
    if (mFirstSearchEndMs == 0)
        return false;
    const qint64 now = qint64(system_util::now_ms());
    return now >= mFirstSearchEndMs &&
           (mViewport->searched_all() || now >= mFirstSearchEndMs + kSlowSearchMs);
}

void PluginController::startFirstSearch()
{
    if (mFirstSearchEndMs == 0)
        mFirstSearchEndMs = qint64(system_util::now_ms()) + kFirstSearchMs;
}

void PluginController::locatePage()
{
    platform::window_rect top;
    platform::window_rect page;
    const uint64_t asked = mWs->place_notices();
    if (mViewport && mWs->rect(mTop, &top) && mViewport->locate(mPageTitle, top, &page)) {
        // The search takes its time: a window that changed meanwhile may
        // not be where the answer saw it. The page is asked for again.
        if (mWs->place_notices() == asked)
            takePage(page);
        else
            mBusyTicks = kBusyTicks;
        return;
    }
    const qint64 now = qint64(system_util::now_ms());
    // Searched for often while the window waits for the page, seldom once
    // it follows the corner.
    mNextLocateMs = now + (placeSettled() ? kLocateAgainMs : kLocateSoonMs);
    // A page seen before keeps its last place: nearer than the corner.
    if (!mPageKnown && !mFallbackLogged && placeSettled()) {
        qWarning("Page viewport not found, the window follows the browser window's corner.");
        mFallbackLogged = true;
    }
}

void PluginController::followPage()
{
    if (!mViewport)
        return;
    // A bar shown above the page moves it without any change of the X
    // window. Browsers note every key and button press on their window, so
    // the page's place is asked for on each tick after such a notice; the
    // answer comes back without blocking and moves the window at once.
    const uint64_t notices = mWs->notices();
    if (notices != mNotices) {
        mNotices = notices;
        mBusyTicks = kBusyTicks;
    }
    const std::string title = mWs->text(mTop);
    if (title != mPageTitle) {
        mPageTitle = title;
        mNextLocateMs = 0;
        ++mPlaceChanges;
        if (mViewport->located() && !mViewport->refreshing()) {
            locatePage();
            return;
        }
    }
    const qint64 now = qint64(system_util::now_ms());
    if (mViewport->located()) {
        if (mViewport->refreshing() || (mBusyTicks == 0 && now < mNextQuietAskMs))
            return;
        if (mBusyTicks > 0)
            --mBusyTicks;
        mNextQuietAskMs = now + kQuietAskMs;
        const uint64_t changes = mPlaceChanges;
        const uint64_t moves = mWs->place_notices();
        mViewport->refresh([this, moves, changes](bool ok, const platform::window_rect &page) {
            if (!mMainWidget || !mBrowser)
                return;
            if (!ok) {
                // The document went (a new page): search again next tick,
                // keeping the last place meanwhile.
                mNextLocateMs = 0;
                return;
            }
            // An answer asked before the last change (a maximise, another
            // tab) tells where the page was before it: taken with the
            // window's new corner it would put the window back at its old
            // place. The page is asked for again at the next tick.
            const bool stale = mWs->place_notices() != moves || mPlaceChanges != changes;
            if (stale && ++mStaleAnswers < kMaxStaleAnswers) {
                mBusyTicks = kBusyTicks;
                return;
            }
            mStaleAnswers = 0;
            // A browser may still answer from before the change for a
            // while after it (its tree not laid out again yet): the place
            // taken last, though the window has moved since, or the very
            // rectangle, though it was resized. The page keeps its place
            // inside the window meanwhile.
            if (answerPredatesWindow(page) && ++mUnchangedAnswers < kMaxUnchangedAnswers) {
                if (mUnchangedAnswers == 1)
                    qDebug("Page answer %d,%d from before the browser window's change, not "
                           "taken.",
                           page.x, page.y);
                mBusyTicks = kBusyTicks;
                return;
            }
            mUnchangedAnswers = 0;
            const QPoint before = mPageDelta;
            takePage(page);
            if (mFreshAnswerDueMs != 0) {
                // Back on the page's tab: the window may show now.
                mFreshAnswerDueMs = 0;
                QTimer::singleShot(0, this, &PluginController::followBrowser);
            }
            if (!mMainWidget->isFullScreen())
                moveToPage();
            if (mPageDelta != before) {
                mBusyTicks = kBusyTicks;
                // The page is moving (a bar sliding away, Firefox's full
                // screen): asked again at once rather than a tick later,
                // the window keeps nearer to it.
                QTimer::singleShot(kMovingAskMs, this, [this] {
                    if (mWanted && mMainWidget && mBrowser && !mMainWidget->isFullScreen())
                        followPage();
                });
            }
        });
    } else if (!mViewport->refreshing() && now >= mNextLocateMs) {
        locatePage();
    }
}

bool PluginController::eventFilter(QObject *watched, QEvent *event)
{
    // The toolkit took a size the page did not ask for (a window manager's
    // answer to an older request): the screen is looked at again.
    if (watched == mMainWidget && event->type() == QEvent::Resize && mAskedSize.isValid() &&
        !mMainWidget->isFullScreen() && mMainWidget->size() != mAskedSize)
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
    mOffsetX = rect.x();
    mOffsetY = rect.y();
    mAskedSize = rect.size();
    mMainWidget->setGeometry(rect.translated(origin()));
    clipToPage();
}

void PluginController::setVisible(bool visible)
{
    if (!mMainWidget)
        return;
    if (visible)
        startFirstSearch();
    // Until the page's place is known the follow shows it.
    showWindow(visible && placeSettled());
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
