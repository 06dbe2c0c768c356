#pragma once

#include "SplitConfig.h"
#include "TileWall.h"
#include "live_channel.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/device/flink_types.h>
#include <client/overlay/ratio_rect.h>
#include <client/widgets/Widget.h>

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class LiveSplitController;
class LiveSplitDefault;
struct live_barcode_poll;

// The page's live view: "LiveNum" tiles in split layouts, the live streams
// routed to them, the toolbar of the focused tile, the user's rights and the
// scan-code rectangles of the shown channels.
class LiveWidget : public Widget, public PluginModule
{
    Q_OBJECT
public:
    explicit LiveWidget(QWidget *parent);
    ~LiveWidget() override;

    QJsonObject handleRequest(const QJsonObject &request) override;

    Q_INVOKABLE void setBarcode(int chn, bool enabled, ratio_rect rect);
    void setOsdVisible(bool visible);
    void setVisible(bool visible) override;

    void start();
    void stop();
    // Stream masks of the shown channels, by channel.
    flink_stream_map streamMasks() const;

    // Stream thread: the frame callback of the live service.
    static void onFrame(const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream,
                        void *user);

    bool isStarted() const { return mStarted; }
    int focusedWndIdx() const { return mWall->focusedWndIdx(); }
    const std::vector<VideoWnd *> &wnds() const { return mWall->wnds(); }
    WndToolBar *toolBar() const { return mWall->toolBar(); }
    const SplitConfig &splitConfig() const { return mSplitConfig; }

    // The PTZ dialog lives in a library above this one; the program hands
    // in how to open it for (channel, channel count, parent): on the heap,
    // modal, without waiting for it. The view closes it when it goes.
    using PtzDialogRunner = QDialog *(*)(int channel, int channelCount, QWidget *parent);
    static void setPtzDialogRunner(PtzDialogRunner runner);
    QDialog *ptzDialog() const { return mPtzDialog.data(); }

public slots:
    void refreshAuth();
    void onSplitChanged(SplitConfig layout);
    void onWndClicked(int wndIdx);
    void wndDbClickedSlot(int wndIdx);
    void onZoomStatusChanged();

    void toggleSmart();
    void toggleAudio();
    void toggleTalk();
    void capture();
    void resetZoom();
    void openPtz();
    void driveAwayClicked();

protected:
    bool event(QEvent *event) override;

private:
    void applySplitConfig();
    void sendStreamMasks(bool newSerial);
    void updateToolBar(bool show);
    void stopAudio(bool forget);
    void stopTalk(bool forget);
    void onTalkEnded(int chn);
    void driveAway(int chn, bool start);
    void showTip(const QString &text);

    int focusedChn() const;
    live_channel *channel(int chn);
    void startBarcodePoller();
    void stopBarcodePoller();
    void publishShownChannels();
    void closePtzDialog();
    static void pollBarcodes(std::shared_ptr<live_barcode_poll> poll);
    // Stream thread: whether the frame goes to the channel's tile.
    bool wantsFrame(const live_channel &c, unsigned chn, flink_stream_id stream) const;

    // The tiles, their grid, focus and toolbar.
    std::unique_ptr<TileWall> mWall;
    LiveSplitController *mSplitController = nullptr;
    std::unique_ptr<LiveSplitDefault> mSplitDefault;
    // Allocated once: the stream threads read it without a lock.
    std::unique_ptr<live_channel[]> mLiveChannels;
    const int mChnNum;
    SplitConfig mSplitConfig;
    bool mStarted = false;
    bool mStartWanted = false;
    std::atomic<bool> mAudioOn{false};
    std::atomic<int> mAudioChn{-1};
    int mTalkChn = -1;
    bool mTalkAuth = false;
    bool mOsdVisible = true;

    // Not run in a nested loop: a logout, a Hide or a module change while it
    // is open may delete this view.
    QPointer<QDialog> mPtzDialog;

    std::shared_ptr<live_barcode_poll> mBarcodePoll;
    QFuture<void> mBarcodeFuture;
    QFutureWatcher<void> mBarcodeWatcher;
};

// The factory row of the live view (module type 0).
extern const module_descriptor kLiveModule;
