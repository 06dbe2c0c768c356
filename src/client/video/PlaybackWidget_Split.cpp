// Layouts, paging, stream masks and the routing of frames to the tiles.
#include "PlaybackWidget.h"

#include "TileWall.h"
#include "VideoWnd.h"
#include "tile_grid.h"

#include <client/common/process_end.h>
#include <client/common/split_nums.h>
#include <client/device/flink_playback_service.h>

#include <algorithm>

// Clamps mPageStart so that the last page is full. With 10 channels, 4 tiles and a start of 8, the
// start becomes 6 and channels 6 to 9 of the list are shown. With 3 channels and 4 tiles the limit
// is -1, raised to 0, and the last tile stays -1, which means empty.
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

// False means either no change or a refused count. It also works while stopped, when each tile of
// the new layout is empty.
bool PlaybackWidget::setSplitNum(int count)
{
    if (count == mSplitNum)
        return false;
    // The tiles were made once; a layout needing more is refused.
    if (!isSupportedSplitNum(count) || count > int(wnds().size())) {
        qCritical("Invalid split num %d.", count);
        return false;
    }
    mSplitNum = count;
    layoutPage();
    return true;
}

// May run past the end, since pageChannels() pulls the start back. With 10 channels and 4 tiles
// the start goes 0, 4, 6; prevPage() then gives 2 and 0.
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
    // The layout is applied whoever owns the replay. The service is told only when the layout
    // changed and this view owns a running connection, so paging on at the last page sends
    // nothing.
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
    if (layout.wnds.size() > wnds().size()) {
        qCritical("Invalid split num %d.", int(layout.wnds.size()));
        return false;
    }
    // Focus stays on its channel; the tiles play at the replay's speed.
    mWall->apply(layout, mFocusedChn.load(), mModule == MODULE_PLAYBACK, mSpeed);
    mSplitConfig = layout;
    // Read back after apply(), which may have moved the focus; the worker thread uses this value
    // to pick the channel whose sound passes.
    mFocusedChn = mWall->focusedChn();
    return true;
}

// Sound and analytics are requested for each shown channel, so a new focus or a smart toggle needs
// no new request; wantsFrame() filters them locally. Only the video part depends on the cell and
// the layout.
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
    if (auto *self = static_cast<PlaybackWidget *>(user); frame && self)
        self->mWall->route(self, &PlaybackWidget::wantsFrame, self->mPlaybackChannels.get(), frame,
                           chn, stream);
}

// Relaxed loads are enough: each value stands alone, and a slightly old one only passes or drops a
// few frames around the change.
bool PlaybackWidget::wantsFrame(const playback_channel &c, unsigned chn,
                                flink_stream_id stream) const
{
    // Analytics only while shown, sound only of the focused channel.
    if (stream == FLINK_STREAM_SMART)
        return c.smart.load(std::memory_order_relaxed);
    if (stream == FLINK_STREAM_AUDIO)
        return int(chn) == mFocusedChn.load(std::memory_order_relaxed);
    return true;
}

// Gives -1 for a channel number out of range as well as for a channel without a tile.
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
