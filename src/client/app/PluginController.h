#pragma once

#include "browser_query.h"
#include "watch_dog.h"

#include <platform/window/window_system.h>

#include <QJsonObject>
#include <QObject>
#include <QRect>

#include <memory>

class MainWidget;
class QTimer;
class browser_operations;

// Binds the client's window to the host browser's render window, follows it
// every 50 ms and carries window and module commands to the window.
class PluginController : public QObject
{
    Q_OBJECT
public:
    static PluginController *instance();

    // A controller on another window system, for tests.
    explicit PluginController(platform::window_system *ws);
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

public slots:
    void followBrowser();
    void kickWatchDog();

private:
    bool bindToBrowser();
    void releaseFromBrowser();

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
    platform::window_system *mWs;
};
