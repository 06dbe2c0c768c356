#pragma once

#include "browser_query.h"
#include "watch_dog.h"

#include <platform/window/page_viewport.h>
#include <platform/window/window_system.h>

#include <QJsonObject>
#include <QObject>
#include <QRect>

#include <memory>
#include <string>

class MainWidget;
class QTimer;
class browser_operations;

// Binds the client's window to the host browser's render window, follows it
// every 50 ms and carries window and module commands to the window. The
// offsets of Command 302 count from the page's viewport where the browser
// tells where it is (its accessibility tree), else from the render window's
// corner.
class PluginController : public QObject
{
    Q_OBJECT
public:
    static PluginController *instance();

    // A controller on another window system and viewport source, for tests.
    explicit PluginController(platform::window_system *ws,
                              std::unique_ptr<platform::page_viewport> viewport = nullptr);
    ~PluginController() override;

    bool init(const browser_query &query);
    QJsonObject dispatch(const QJsonObject &request);
    void close();
    // Brings back a window that close() took, bound to the same browser;
    // true also when no window was closed. False while the closed one is
    // still being torn down, or when the browser is gone.
    bool reopen();
    void quit();
    void setFullScreen(bool on);
    void setVisible(bool visible);
    void setGeometry(const QRect &rect);

    MainWidget *mainWidget() const { return mMainWidget; }
    QPoint offset() const { return QPoint(mOffsetX, mOffsetY); }
    // Where the offsets count from: the page's corner, or the render
    // window's when the page is not known.
    QPoint origin() const;
    // The browser window's corner as the user sees it, inside the shadow
    // its own frame may draw.
    QPoint browserCorner() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void followBrowser();
    void kickWatchDog();

private:
    bool bindToBrowser();
    void releaseFromBrowser();
    void followPage();
    void locatePage();
    void takePage(const platform::window_rect &page);
    // The answer is the place or rectangle taken last, though the
    // browser's window has moved or changed since: the browser has not laid
    // the page out again yet.
    bool answerPredatesWindow(const platform::window_rect &page);
    void moveToPage();
    void showWindow(bool show);
    void clipToPage();
    void setClip(const QRect *visible);
    // The window may be shown: the page's place is known, or the search for
    // it has ended without it (the render window's corner then).
    bool placeSettled() const;
    // The page's tab came back: the window waits for the page to tell its
    // place again, for a moment.
    bool awaitingFreshAnswer();
    void startFirstSearch();

    MainWidget *mMainWidget = nullptr;
    // close() took the window; reopen() may bring it back.
    bool mClosed = false;
    platform::window_handle mHwnd = 0;
    bool mVisible = false;
    std::unique_ptr<browser_operations> mBrowser;
    QTimer *mFollowTimer = nullptr;
    QTimer *mKickTimer = nullptr;
    watch_entry *mGuiWatch = nullptr;
    int mOffsetX = 0;
    int mOffsetY = 0;
    // The size the page asked for; invalid before it asked.
    QSize mAskedSize;
    platform::window_system *mWs;
    // The browser's top-level window, whose title and mapping are watched.
    platform::window_handle mTop = 0;
    std::unique_ptr<platform::page_viewport> mViewport;
    // The page's corner relative to the render window's, while known.
    bool mPageKnown = false;
    QPoint mPageDelta;
    QSize mPageSize;
    // The part of the window shown, in its own coordinates, while clipped.
    bool mClipped = false;
    QRect mClip;
    // Ticks left before an iconified window is shown again once more.
    int mIconicWaitTicks = 0;
    int mPlaceCheckTicks = 0;
    uint64_t mPlaceNotices = 0;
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
