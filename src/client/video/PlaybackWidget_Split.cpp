// Layouts, paging, stream masks and the routing of frames to the tiles.
#include "PlaybackWidget.h"

#include "VideoWnd.h"
#include "WndToolBar.h"
#include "tile_grid.h"

#include <client/common/process_end.h>
#include <client/common/split_nums.h>
#include <client/device/flink_playback_service.h>

#include <QGridLayout>

#include <algorithm>

std::vector<int> PlaybackWidget::pageChannels()
{
    const int n = mSplitNum;
    mPageStart = std::min(mPageStart, int(mChannels.size()) - n);
    mPageStart = std::max(mPageStart, 0);
    std::vector<int> page(size_t(std::max(n, 0)), -1);
    for (int i = 0; i < n; ++i) {
        const size_t index = size_t(mPageStart + i);
        if (index < mChannels.size())
            page[size_t(i)] = mChannels[index];
    }
    return page;
}

bool PlaybackWidget::setSplitNum(int count)
{
    if (count == mSplitNum)
        return false;
    // The tiles were made once; a layout needing more is refused.
    if (!isSupportedSplitNum(count) || count > int(mUI.wnds.size())) {
        qCritical("Invalid split num %d.", count);
        return false;
    }
    mSplitNum = count;
    layoutPage();
    return true;
}

void PlaybackWidget::nextPage()
{
    mPageStart += mSplitNum;
    layoutPage();
}

void PlaybackWidget::prevPage()
{
    mPageStart -= mSplitNum;
    layoutPage();
}

void PlaybackWidget::layoutPage()
{
    // Stopped with no window count yet: there is no layout to page.
    if (mSplitNum <= 0)
        return;
    if (applySplitConfig(buildSplitConfig(pageChannels())) && ownsReplay() &&
        flink_playback_service::instance().client())
        flink_playback_service::instance().set_streams(streamMasks());
}

bool PlaybackWidget::applySplitConfig(const SplitConfig &layout)
{
    if (layout == mSplitConfig) {
        qDebug("Split config has no change.");
        return false;
    }
    if (layout.wnds.size() > mUI.wnds.size()) {
        qCritical("Invalid split num %d.", int(layout.wnds.size()));
        return false;
    }
    mUI.grid->hide();
    // Remembered before the tiles are cleared: focus stays on its channel.
    const int focusedChannel = mFocusedChn.load();
    for (VideoWnd *wnd : mUI.wnds) {
        if (playback_channel *c = channel(wnd->chn()))
            c->wndIdx = -1;
    }
    tile_grid::clear(mUI.gridLayout, mUI.wnds);
    mFocusedWndIdx = 0;

    for (size_t i = 0; i < layout.wnds.size(); ++i) {
        const SplitCell &cell = layout.wnds[i];
        VideoWnd *wnd = mUI.wnds[i];
        wnd->setChn(cell.chn);
        if (playback_channel *c = channel(cell.chn)) {
            wnd->setOsdVisible(mModule == MODULE_PLAYBACK);
            wnd->setSmartVisible(c->smart);
            c->wndIdx = int(i);
            if (cell.chn == focusedChannel)
                mFocusedWndIdx = int(i);
        }
        wnd->show();
        wnd->openStream();
        // A reopened port plays at normal speed until told otherwise.
        if (mSpeed != 0)
            wnd->setPlaySpeed(mSpeed);
        tile_grid::place(mUI.gridLayout, wnd, cell);
    }
    tile_grid::stretchEqually(mUI.gridLayout, layout.grid);
    mSplitConfig = layout;
    mFocusedChn = mUI.wnds.empty() ? -1 : mUI.wnds[size_t(mFocusedWndIdx)]->chn();
    mUI.grid->show();
    mUI.toolBar->hide();
    return true;
}

flink_stream_map PlaybackWidget::streamMasks() const
{
    flink_stream_map masks;
    for (const SplitCell &cell : mSplitConfig.wnds) {
        if (cell.chn < 0)
            continue;
        const unsigned mask = tile_grid::videoStreamMask(mSplitConfig, cell);
        masks[unsigned(cell.chn)] = mask | FLINK_MASK_AUDIO | FLINK_MASK_SMART;
    }
    return masks;
}

void PlaybackWidget::onFrame(const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream,
                             void *user)
{
    auto *self = static_cast<PlaybackWidget *>(user);
    if (!frame || !self)
        return;
    if (chn >= unsigned(self->mChnNum)) {
        int skipped = 0;
        if (self->mBadChannelLog.allow(&skipped))
            qCritical("Invalid chn[%d].%s", int(chn), log_limiter::skippedNote(skipped).c_str());
        return;
    }
    playback_channel &c = self->mPlaybackChannels[chn];
    if (stream == FLINK_STREAM_SMART && !c.smart.load(std::memory_order_relaxed))
        return;
    if (stream == FLINK_STREAM_AUDIO &&
        int(chn) != self->mFocusedChn.load(std::memory_order_relaxed))
        return;
    const int wndIdx = c.wndIdx.load(std::memory_order_relaxed);
    if (wndIdx < 0 || wndIdx >= int(self->mUI.wnds.size())) {
        int skipped = 0;
        if (c.frameLog[size_t(stream) & 3].allow(&skipped))
            qCritical("Invalid wndIdx %d.%s", wndIdx, log_limiter::skippedNote(skipped).c_str());
        return;
    }
    self->mUI.wnds[size_t(wndIdx)]->inputFrame(stream, frame);
}

int PlaybackWidget::channelWnd(int chn) const
{
    const playback_channel *c = channel(chn);
    return c ? c->wndIdx.load() : -1;
}

playback_channel *PlaybackWidget::channel(int chn)
{
    if (chn < 0 || chn >= mChnNum)
        return nullptr;
    return &mPlaybackChannels[size_t(chn)];
}

const playback_channel *PlaybackWidget::channel(int chn) const
{
    if (chn < 0 || chn >= mChnNum)
        return nullptr;
    return &mPlaybackChannels[size_t(chn)];
}
