#include "page_follow.h"

#include "browser_operations.h"
#include "follow_clock.h"

#include <QtGlobal>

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

QRect qrect(const platform::window_rect &r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

page_follow::page_follow(platform::window_system *ws, browser_operations *browser,
                         std::unique_ptr<platform::page_viewport> viewport, follow_clock *clock)
    : mWs(ws), mBrowser(browser), mViewport(std::move(viewport)), mClock(clock)
{}

page_follow::~page_follow()
{
    *mAlive = false;
}

void page_follow::start()
{
    // The follow then answers from the window system's change notices: an
    // idle tick asks the X server nothing.
    mTop = mBrowser->hwnd();
    while (platform::window_handle up = mWs->parent(mTop))
        mTop = up;
    mWs->watch(mBrowser->hwnd());
    mWs->watch(mTop);
    mPageTitle = mWs->text(mTop);
    locatePage();
}

void page_follow::tick(bool visible)
{
    // An unmapped or iconified browser window shows nothing to cover.
    const bool wanted = visible && mBrowser->is_title_match() && mWs->is_shown(mTop);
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
                ? mClock->now_ms() + kFreshAnswerMs
                : 0;
        mWantedBefore = mWantedBefore || wanted;
    }
    if (wanted)
        followPage();
}

bool page_follow::may_show()
{
    return mWanted && placeSettled() && !awaitingFreshAnswer();
}

bool page_follow::asked_visible(bool visible)
{
    if (visible)
        startFirstSearch();
    // Until the page's place is known the follow shows it.
    return visible && placeSettled();
}

void page_follow::window_shown_or_hidden()
{
    mBusyTicks = kBusyTicks;
}

void page_follow::ask(const QRect &request)
{
    mOffset = request.topLeft();
    mAskedSize = request.size();
}

QPoint page_follow::origin() const
{
    return mPageKnown ? browser_corner() + mPageDelta : mBrowser->rect().topLeft();
}

QPoint page_follow::browser_corner() const
{
    // The page keeps its place from the frame the user sees: a maximise
    // takes the shadow away at once, while the browser may tell the page's
    // new place seconds later. The shadow counts only where the window
    // followed is the top-level one that draws it.
    const QRect followed = mBrowser->rect();
    platform::window_rect top;
    if (!mWs->rect(mTop, &top) || qrect(top) != followed)
        return followed.topLeft();
    const platform::window_insets shadow = mWs->frame_extents(mTop);
    return followed.topLeft() + QPoint(shadow.left, shadow.top);
}

page_follow::clip_kind page_follow::clip(const QSize &size, QRect *part) const
{
    // The window has the size the page asked for, but only what lies over
    // the page's viewport is the page's: a page taller than the browser's
    // window, or scrolled up, must not be covered beyond it. Without the
    // page's place the browser's top-level window bounds it.
    platform::window_rect top;
    if (!mWs->rect(mTop, &top))
        return clip_kind::unknown;
    QRect bound = qrect(top);
    if (mPageKnown && mPageSize.isValid())
        bound &= QRect(browser_corner() + mPageDelta, mPageSize);
    // Scroll bars are the browser's, over the page's viewport.
    if (mView.isValid())
        bound &= QRect(origin(), mView);
    const QRect window(target(), size);
    const QRect visible = window & bound;
    if (visible == window)
        return clip_kind::whole;
    *part = visible.isEmpty() ? QRect(0, 0, 0, 0) : visible.translated(-window.topLeft());
    return clip_kind::part;
}

bool page_follow::answerPredatesWindow(const platform::window_rect &page)
{
    if (!mPageKnown)
        return false;
    const QRect answer = qrect(page);
    const QRect window = mBrowser->rect();
    // The page moves with the window's corner, and its size with the
    // window's; a browser part way through its new layout may already tell
    // one of the two.
    const bool cornerMoved = window.topLeft() != mTakenWindow.topLeft();
    return (cornerMoved && answer.topLeft() == mTakenPage.topLeft()) ||
           (window != mTakenWindow && answer == mTakenPage);
}

void page_follow::takePage(const platform::window_rect &page)
{
    mTakenPage = qrect(page);
    mTakenWindow = mBrowser->rect();
    const QPoint delta = mTakenPage.topLeft() - browser_corner();
    if (!mPageKnown || delta != mPageDelta)
        qDebug("Page viewport at %d,%d of the browser window.", delta.x(), delta.y());
    mPageDelta = delta;
    mPageSize = QSize(page.width, page.height);
    mPageKnown = true;
}

bool page_follow::awaitingFreshAnswer()
{
    if (mFreshAnswerDueMs != 0 && mClock->now_ms() >= mFreshAnswerDueMs)
        mFreshAnswerDueMs = 0;
    return mFreshAnswerDueMs != 0;
}

bool page_follow::placeSettled() const
{
    if (mPageKnown || !mViewport || !mViewport->searchable())
        return true;
    if (mFirstSearchEndMs == 0)
        return false;
    const qint64 now = mClock->now_ms();
    return now >= mFirstSearchEndMs &&
           (mViewport->searched_all() || now >= mFirstSearchEndMs + kSlowSearchMs);
}

void page_follow::startFirstSearch()
{
    if (mFirstSearchEndMs == 0)
        mFirstSearchEndMs = mClock->now_ms() + kFirstSearchMs;
}

void page_follow::locatePage()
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
    const qint64 now = mClock->now_ms();
    // Searched for often while the window waits for the page, seldom once
    // it follows the corner.
    mNextLocateMs = now + (placeSettled() ? kLocateAgainMs : kLocateSoonMs);
    // A page seen before keeps its last place: nearer than the corner.
    if (!mPageKnown && !mFallbackLogged && placeSettled()) {
        qWarning("Page viewport not found, the window follows the browser window's corner.");
        mFallbackLogged = true;
    }
}

void page_follow::followPage()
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
    const qint64 now = mClock->now_ms();
    if (mViewport->located()) {
        if (mViewport->refreshing() || (mBusyTicks == 0 && now < mNextQuietAskMs))
            return;
        if (mBusyTicks > 0)
            --mBusyTicks;
        mNextQuietAskMs = now + kQuietAskMs;
        const uint64_t changes = mPlaceChanges;
        const uint64_t moves = mWs->place_notices();
        const window_state asked = windowState();
        std::weak_ptr<bool> alive = mAlive;
        platform::window_rect top;
        mWs->rect(mTop, &top);
        mViewport->refresh(
            top, [this, alive, moves, changes, asked](bool ok, const platform::window_rect &page) {
                if (alive.lock())
                    takeAnswer(ok, page, moves, changes, asked);
            });
    } else if (!mViewport->refreshing() && now >= mNextLocateMs) {
        locatePage();
    }
}

bool page_follow::window_state::operator==(const window_state &o) const
{
    return followed == o.followed && top == o.top && shadow.left == o.shadow.left &&
           shadow.right == o.shadow.right && shadow.top == o.shadow.top &&
           shadow.bottom == o.shadow.bottom;
}

page_follow::window_state page_follow::windowState() const
{
    window_state state;
    state.followed = mBrowser->rect();
    platform::window_rect top;
    if (mWs->rect(mTop, &top))
        state.top = qrect(top);
    state.shadow = mWs->frame_extents(mTop);
    return state;
}

bool page_follow::answerOutsideWindow(const platform::window_rect &page) const
{
    // A pixel or two beyond is rounding, not another layout.
    constexpr int kSlack = 2;
    platform::window_rect top;
    if (!mWs->rect(mTop, &top))
        return false;
    const QRect window = qrect(top).adjusted(-kSlack, -kSlack, kSlack, kSlack);
    return !window.contains(QPoint(page.x, page.y)) || page.width > window.width() ||
           page.height > window.height();
}

bool page_follow::answerMovedByTheBrowsersBelief(const platform::window_rect &page) const
{
    if (!mPageKnown)
        return false;
    const QRect window = mBrowser->rect();
    return window.size() == mTakenWindow.size() && QSize(page.width, page.height) == mPageSize &&
           QPoint(page.x, page.y) - browser_corner() != mPageDelta;
}

void page_follow::takeAnswer(bool ok, const platform::window_rect &page, uint64_t moves,
                             uint64_t changes, const window_state &asked)
{
    if (!ok) {
        // The document went (a new page): search again next tick, keeping
        // the last place meanwhile.
        mNextLocateMs = 0;
        return;
    }
    // An answer asked before the last change (a maximise, another tab)
    // tells where the page was before it: taken with the window's new
    // corner it would put the window back at its old place. The page is
    // asked for again at the next tick. Notices that left the window as it
    // was (a browser going full screen changes its properties for a
    // second) make no answer stale.
    const bool stale =
        mPlaceChanges != changes || (mWs->place_notices() != moves && !(windowState() == asked));
    if (stale && ++mStaleAnswers < kMaxStaleAnswers) {
        mBusyTicks = kBusyTicks;
        return;
    }
    mStaleAnswers = 0;
    // A browser may still answer from before the change for a while after
    // it (its tree not laid out again yet): the place taken last, though
    // the window has moved since, or the very rectangle, though it was
    // resized. The page keeps its place inside the window meanwhile.
    if (answerPredatesWindow(page) && ++mUnchangedAnswers < kMaxUnchangedAnswers) {
        if (mUnchangedAnswers == 1)
            qDebug("Page answer %d,%d from before the browser window's change, not taken.", page.x,
                   page.y);
        mBusyTicks = kBusyTicks;
        return;
    }
    // An answer for a layout the window does not have: Chromium lays out
    // its page for full screen before the window manager has made the
    // window so.
    if (answerOutsideWindow(page) && ++mUnchangedAnswers < kMaxUnchangedAnswers) {
        if (mUnchangedAnswers == 1)
            qDebug("Page answer %d,%d %dx%d beyond the browser window, not taken.", page.x, page.y,
                   page.width, page.height);
        mBusyTicks = kBusyTicks;
        return;
    }
    mUnchangedAnswers = 0;
    // The place comes from where the window is; the page's place inside it
    // stays.
    if (answerMovedByTheBrowsersBelief(page)) {
        if (!mBeliefLogged)
            qDebug("Page answer %d,%d moved without the browser window, not taken.", page.x,
                   page.y);
        mBeliefLogged = true;
        return;
    }
    mBeliefLogged = false;
    const QPoint before = mPageDelta;
    takePage(page);
    if (mFreshAnswerDueMs != 0) {
        // Back on the page's tab: the window may show now.
        mFreshAnswerDueMs = 0;
        std::weak_ptr<bool> alive = mAlive;
        mClock->after(0, [this, alive] {
            if (alive.lock() && on_may_show)
                on_may_show();
        });
    }
    if (!isPaused() && on_moved)
        on_moved();
    if (mPageDelta != before) {
        mBusyTicks = kBusyTicks;
        // The page is moving (a bar sliding away, Firefox's full screen):
        // asked again at once rather than a tick later, the window keeps
        // nearer to it.
        std::weak_ptr<bool> alive = mAlive;
        mClock->after(kMovingAskMs, [this, alive] {
            if (alive.lock() && mWanted && !isPaused())
                followPage();
        });
    }
}
