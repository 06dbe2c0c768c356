#pragma once

#include "browser_query.h"
#include "follow_clock.h"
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
class page_follow;

// Binds the client's window to the host browser's render window, follows it
// every 50 ms and carries window and module commands to the window. Where
// the window goes, whether it shows and what of it shows is page_follow's
// answer; this class does it to the window.
class PluginController : public QObject
{
    Q_OBJECT
public:
    static PluginController *instance();

    // A controller on another window system, viewport source and clock,
    // for tests.
    explicit PluginController(platform::window_system *ws,
                              std::unique_ptr<platform::page_viewport> viewport = nullptr,
                              std::unique_ptr<follow_clock> clock = nullptr);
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
    // The part of the page's viewport the page shows, from its corner (no
    // scroll bars); invalid: the whole viewport. Taken with the next
    // setGeometry.
    void setPageView(const QSize &view);

    MainWidget *mainWidget() const { return mMainWidget; }
    QPoint offset() const;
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
    // The desktop's scale: screen pixels per pixel of the toolkit's.
    qreal scale() const;
    QPoint toWindow(const QPoint &screen) const;
    // The window's size in screen pixels.
    QSize screenSize() const;
    void moveToPage();
    void showWindow(bool show);
    void clipToPage();
    void setClip(const QRect *visible);

    MainWidget *mMainWidget = nullptr;
    // close() took the window; reopen() may bring it back.
    bool mClosed = false;
    platform::window_handle mHwnd = 0;
    bool mVisible = false;
    std::unique_ptr<browser_operations> mBrowser;
    QTimer *mFollowTimer = nullptr;
    QTimer *mKickTimer = nullptr;
    watch_entry *mGuiWatch = nullptr;
    platform::window_system *mWs;
    std::unique_ptr<follow_clock> mClock;
    // Given to the follow once the browser is found.
    std::unique_ptr<platform::page_viewport> mViewport;
    std::unique_ptr<page_follow> mFollow;
    // The part of the window shown, in its own coordinates, while clipped.
    bool mClipped = false;
    QRect mClip;
    // Ticks left before an iconified window is shown again once more.
    int mIconicWaitTicks = 0;
    int mPlaceCheckTicks = 0;
    uint64_t mPlaceNotices = 0;
};
