#pragma once

#include "SplitConfig.h"
#include "TileWall.h"
#include "playback_channel.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/device/flink_types.h>
#include <client/widgets/Widget.h>

#include <atomic>
#include <memory>
#include <vector>

// Module types of the playback views.
constexpr int MODULE_PLAYBACK = 1;
constexpr int MODULE_PLAYBACK_PLAIN = 16; // without focus, toolbar and labels

// The page's view of recorded video: the queried channels in split, paged
// tiles, fed by the playback service, with seek, pause, step, speed and
// direction. Both module types share the one playback service; the view
// that started the replay owns it and only the owner steers it.
class PlaybackWidget : public Widget, public PluginModule
{
    Q_OBJECT
public:
    PlaybackWidget(int module, QWidget *parent);
    ~PlaybackWidget() override;

    QJsonObject handleRequest(const QJsonObject &request) override;

    bool start(const QJsonObject &data);
    void stop();
    std::vector<int> pageChannels();
    bool setSplitNum(int count);
    void nextPage();
    void prevPage();
    bool applySplitConfig(const SplitConfig &layout);
    flink_stream_map streamMasks() const;
    void seek(qint64 time);
    void setPause(bool pause);
    void step();
    void setSpeed(int speed);
    void setDirection(int direction);
    int playTime();

    // Worker thread: the frame callback of the playback service.
    static void onFrame(const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream,
                        void *user);

    int module() const { return mModule; }
    bool isStarted() const { return mStarted; }
    bool isPaused() const { return mPaused; }
    bool ownsReplay() const;
    int splitNum() const { return mSplitNum; }
    int pageStart() const { return mPageStart; }
    int focusedWndIdx() const { return mWall->focusedWndIdx(); }
    int focusedChn() const { return mFocusedChn.load(); }
    int speed() const { return mSpeed; }
    const std::vector<int> &channels() const { return mChannels; }
    const std::vector<VideoWnd *> &wnds() const { return mWall->wnds(); }
    WndToolBar *toolBar() const { return mWall->toolBar(); }
    const SplitConfig &splitConfig() const { return mSplitConfig; }
    int channelWnd(int chn) const;

public slots:
    void onWndClicked(int wndIdx);
    void wndDbClickedSlot(int wndIdx);
    void onZoomStatusChanged();
    void toggleSmart();
    void resetZoom();
    void capture();

protected:
    bool event(QEvent *event) override;

private:
    void layoutPage();
    void updateToolBar(bool show);
    void onReplayState(int state);
    static void replayStateCallback(flink_replay_state state, void *user);
    playback_channel *channel(int chn);
    const playback_channel *channel(int chn) const;
    // Worker thread: whether the frame goes to the channel's tile.
    bool wantsFrame(const playback_channel &c, unsigned chn, flink_stream_id stream) const;

    // The tiles, their grid, focus and toolbar.
    std::unique_ptr<TileWall> mWall;
    const int mModule;
    const int mChnNum;
    // Allocated once: the worker reads it without a lock.
    std::unique_ptr<playback_channel[]> mPlaybackChannels;
    SplitConfig mSplitConfig;
    std::vector<int> mChannels;
    int mSplitNum = 0;
    int mPageStart = 0;
    int mSingleOffset = 0;
    int mLastSplitNum = 1;
    bool mStarted = false;
    bool mPaused = false;
    int mSpeed = 0;
    std::atomic<int> mFocusedChn{-1};
    // Last position answered; held while the connection is being resumed.
    int mPlayTime = 0;
    int mReplayState = FLINK_REPLAY_PLAYING;
};

// The factory rows of the playback views (module types 1 and 16).
extern const module_descriptor kPlaybackModule;
extern const module_descriptor kPlaybackPlainModule;
