#pragma once

#include <platform/window/page_viewport.h>
#include <platform/window/window_system.h>

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class browser_operations;
class follow_clock;

// Where the client's window goes over the page, whether it shows and what
// of it shows, from what the window system and the browser's accessibility
// tree tell about the browser's window and its page. It never touches the
// client's window: the window binding does what it answers. Places are
// screen pixels.
class page_follow
{
public:
    page_follow(platform::window_system *ws, browser_operations *browser,
                std::unique_ptr<platform::page_viewport> viewport, follow_clock *clock);
    ~page_follow();

    // Watches the browser's windows and searches its page once.
    void start();
    // One turn of the follow; `visible`: the page wants the window shown.
    void tick(bool visible);
    // The page wants the window shown, its tab is the one shown and the
    // browser's window is on the screen.
    bool wanted() const { return mWanted; }
    // Shown only at a place known to be the page's.
    bool may_show();
    // The page asked for the window to show or hide: whether it may show at
    // once.
    bool asked_visible(bool visible);
    // Whatever changed while the window was hidden is not known yet: the
    // page is asked for on the next ticks.
    void window_shown_or_hidden();
    // The place and size the page asked for, from its viewport's corner.
    void ask(const QRect &request);
    // The part of the viewport the page shows from its corner (its scroll
    // bars left out); invalid: the whole viewport.
    void show_view(const QSize &view) { mView = view; }
    QPoint offset() const { return mOffset; }
    // Invalid before the page asked.
    QSize asked_size() const { return mAskedSize; }

    // Where the offsets count from: the page's corner, or the render
    // window's when the page is not known.
    QPoint origin() const;
    // The browser window's corner as the user sees it, inside the shadow
    // its own frame may draw.
    QPoint browser_corner() const;
    // Where the window's corner goes.
    QPoint target() const { return origin() + mOffset; }

    enum class clip_kind {
        unknown, // the browser's window is not known: the clip stays
        whole,   // the whole window shows
        part,    // only `part` shows (empty: nothing)
    };
    // What of a window of `size` at target() lies over the page, in the
    // window's own coordinates.
    clip_kind clip(const QSize &size, QRect *part) const;

    // An answer moved the page: the window goes to target().
    std::function<void()> on_moved;
    // The answer the window waited for came: it may show now.
    std::function<void()> on_may_show;
    // While true (a full-screen window, or none), answers are taken but
    // nothing follows them.
    std::function<bool()> paused;

private:
    void followPage();
    void locatePage();
    void takePage(const platform::window_rect &page);
    // What of the browser's window can move its page on the screen.
    struct window_state
    {
        QRect followed;
        QRect top;
        platform::window_insets shadow;
        bool operator==(const window_state &o) const;
    };
    window_state windowState() const;
    void takeAnswer(bool ok, const platform::window_rect &page, uint64_t moves, uint64_t changes,
                    const window_state &asked);
    // A page starts inside its browser's window and is no larger: an
    // answer beyond it tells a layout the window does not have (yet).
    bool answerOutsideWindow(const platform::window_rect &page) const;
    // The page moved inside a window that neither moved it nor changed
    // its size, the page keeping its own size: what moved is the
    // browser's idea of where its window is (a move the window manager
    // refused), not the page.
    bool answerMovedByTheBrowsersBelief(const platform::window_rect &page) const;
    // The answer is the place or rectangle taken last, though the
    // browser's window has moved or changed since: the browser has not laid
    // the page out again yet.
    bool answerPredatesWindow(const platform::window_rect &page);
    // The window may be shown: the page's place is known, or the search for
    // it has ended without it (the render window's corner then).
    bool placeSettled() const;
    // The page's tab came back: the window waits for the page to tell its
    // place again, for a moment.
    bool awaitingFreshAnswer();
    void startFirstSearch();
    bool isPaused() const { return paused && paused(); }

    platform::window_system *mWs;
    browser_operations *mBrowser;
    std::unique_ptr<platform::page_viewport> mViewport;
    follow_clock *mClock;
    // Answers due after this object is gone find it so.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

    QPoint mOffset;
    // The size the page asked for; invalid before it asked.
    QSize mAskedSize;
    QSize mView;
    // The browser's top-level window, whose title and mapping are watched.
    platform::window_handle mTop = 0;
    // The page's corner relative to the render window's, while known.
    bool mPageKnown = false;
    QPoint mPageDelta;
    QSize mPageSize;
    std::string mPageTitle;
    qint64 mNextLocateMs = 0;
    qint64 mNextQuietAskMs = 0;
    uint64_t mNotices = 0;
    int mBusyTicks = 0;
    bool mFallbackLogged = false;
    // Counts what may have moved the page since an answer was asked for:
    // the window shown or hidden, a new title. With the window system's
    // notices it tells an answer asked before the last change.
    uint64_t mPlaceChanges = 0;
    int mStaleAnswers = 0;
    int mUnchangedAnswers = 0;
    bool mBeliefLogged = false;
    // While not 0: until then the window waits for a fresh answer.
    qint64 mFreshAnswerDueMs = 0;
    // The window was wanted once: a later wish to show it is a return.
    bool mWantedBefore = false;
    // The page's screen rectangle last taken, and the browser window's then.
    QRect mTakenPage;
    QRect mTakenWindow;
    bool mWanted = false;
    // Until then a page not found yet may still be found (a browser that
    // builds its accessibility tree on the first question); 0: not begun.
    qint64 mFirstSearchEndMs = 0;
};
