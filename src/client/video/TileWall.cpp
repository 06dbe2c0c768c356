/*
 * Places the tiles, tracks the focused one by its index and passes frames on to tiles. The link
 * between layout and streams is wndIdx in the view's channel entries: apply() writes it on the GUI
 * thread, and deliver() reads it on the stream thread to pick the tile. The focus index is what
 * the toolbar and the tile actions work from; focus(), apply() and resetFocus() set it.
 */
#include "TileWall.h"

#include "tile_grid.h"
#include "toolbar_placement.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/widgets/Widget.h>

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolTip>

TileWall::TileWall(Widget *view, int tileCount, int chnNum, channel_lookup channel,
                   bool logNamesChannel)
    : mView(view), mChnNum(chnNum), mChannel(std::move(channel)), mLogNamesChannel(logNamesChannel)
{
    mUI.layout = new QHBoxLayout(view);
    mUI.layout->setContentsMargins(0, 0, 0, 0);
    mUI.layout->setSpacing(0);
    mUI.grid = new Widget(view);
    mUI.grid->hide();
    mUI.layout->addWidget(mUI.grid);
    mUI.gridLayout = new QGridLayout(mUI.grid);
    mUI.gridLayout->setContentsMargins(0, 0, 0, 0);
    mUI.gridLayout->setSpacing(0);

    // A negative count would turn into a huge size_t; with 0 reserved, the loop below adds no tile
    // either.
    mUI.wnds.reserve(size_t(std::max(0, tileCount)));
    for (int i = 0; i < tileCount; ++i) {
        auto *wnd = new VideoWnd(i, 0, mUI.grid);
        LUMI_ASSERT(wnd != NULL);
        wnd->hide();
        mUI.wnds.push_back(wnd);
        connect(wnd, &VideoWnd::snapshotFinished, this,
                [this](bool ok, const QString &) { onSnapshotFinished(ok); });
    }

    mUI.toolBar = new WndToolBar(view);
    mUI.toolBar->smartBtn->setVisible(device_login::get().SupportSmart);
    mUI.toolBar->hide();
}

VideoWnd *TileWall::focusedWnd() const
{
    if (mFocusedWndIdx < 0 || mFocusedWndIdx >= int(mUI.wnds.size()))
        return nullptr;
    return mUI.wnds[size_t(mFocusedWndIdx)];
}

int TileWall::focusedChn() const
{
    VideoWnd *wnd = focusedWnd();
    return wnd ? wnd->chn() : -1;
}

VideoWnd *TileWall::filledTile(int wndIdx) const
{
    if (wndIdx < 0 || wndIdx >= int(mUI.wnds.size()) || mUI.wnds[size_t(wndIdx)]->chn() == -1)
        return nullptr;
    return mUI.wnds[size_t(wndIdx)];
}

bool TileWall::focus(int wndIdx)
{
    VideoWnd *wnd = filledTile(wndIdx);
    if (!wnd)
        return false;
    // The old border goes before the new one is set, so focusing the tile that already has the
    // focus leaves its border on.
    if (VideoWnd *focused = focusedWnd())
        focused->setFocusBorder(false, false);
    wnd->setFocusBorder(true, false);
    mFocusedWndIdx = wndIdx;
    return true;
}

VideoWnd *TileWall::hideFocus()
{
    // Only the border goes: mFocusedWndIdx stays, so the same tile still counts as focused
    // afterwards.
    VideoWnd *wnd = focusedWnd();
    if (wnd)
        wnd->setFocusBorder(false, false);
    mUI.toolBar->hide();
    return wnd;
}

void TileWall::apply(const SplitConfig &layout, int focusedChannel, bool osdVisible, int playSpeed)
{
    mUI.grid->hide();
    // The old links are cut while the tiles still know their old channels. A channel that is not
    // in the new layout would otherwise keep pointing at a tile that now shows another one.
    for (VideoWnd *wnd : mUI.wnds) {
        if (tile_channel *c = mChannel(wnd->chn()))
            c->wndIdx = -1;
    }
    tile_grid::clear(mUI.gridLayout, mUI.wnds);
    mFocusedWndIdx = 0;

    for (size_t i = 0; i < layout.wnds.size(); ++i) {
        const SplitCell &cell = layout.wnds[i];
        // The layout must not have more cells than the wall has tiles; the index is not checked
        // here.
        VideoWnd *wnd = mUI.wnds[i];
        wnd->setChn(cell.chn);
        // An empty cell (-1) has no entry: its tile is still shown and placed, but keeps its label
        // and analytics settings.
        if (tile_channel *c = mChannel(cell.chn)) {
            wnd->setOsdVisible(osdVisible);
            wnd->setSmartVisible(c->smart);
            // If two cells show the same channel, the later one wins: it gets the frames, and the
            // focus too when that channel had it.
            c->wndIdx = int(i);
            if (cell.chn == focusedChannel)
                mFocusedWndIdx = int(i);
        }
        wnd->show();
        wnd->openStream();
        // A reopened port plays at normal speed until told otherwise.
        if (playSpeed != 0)
            wnd->setPlaySpeed(playSpeed);
        tile_grid::place(mUI.gridLayout, wnd, cell);
    }
    tile_grid::stretchEqually(mUI.gridLayout, layout.grid);
    mUI.grid->show();
    mUI.toolBar->hide();
}

void TileWall::closeStreams()
{
    for (VideoWnd *wnd : mUI.wnds)
        wnd->closeStream(true);
    mUI.grid->hide();
}

void TileWall::resetFocus()
{
    mUI.toolBar->hide();
    mFocusedWndIdx = 0;
}

QPoint TileWall::toolBarPos() const
{
    return toolBarPosition(mView, focusedWnd(), mUI.toolBar->size());
}

void TileWall::placeToolBar(const tile_channel &c)
{
    mUI.toolBar->move(toolBarPos());
    // Needs a valid focus index: focusedWnd() is null otherwise.
    mUI.toolBar->cancelZoomBtn->setVisible(focusedWnd()->isZoomed());
    showSmartButton(c.smart);
}

void TileWall::showSmartButton(bool shown)
{
    mUI.toolBar->smartBtn->setChecked(shown);
    // The toolbar's own texts: it names the button the same way.
    mUI.toolBar->smartBtn->setToolTip(shown ? WndToolBar::tr("隐藏AI智能规则和结果")
                                            : WndToolBar::tr("显示AI智能规则和结果"));
}

VideoWnd *TileWall::actionTile() const
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    return focusedWnd();
}

void TileWall::toggleSmart(VideoWnd *wnd, tile_channel &c)
{
    c.smart = !c.smart;
    // c.smart is the wanted state, not what is on screen. Switched on while the tile is zoomed,
    // the button is checked but the overlay stays off until followZoom() sees the zoom end.
    wnd->setSmartVisible(c.smart && !wnd->isZoomed());
    showSmartButton(c.smart);
}

void TileWall::resetZoom()
{
    actionTile()->resetZoom();
}

void TileWall::followZoom(VideoWnd *wnd)
{
    if (VideoWnd *focused = focusedWnd())
        mUI.toolBar->cancelZoomBtn->setVisible(focused->isZoomed());
    if (!wnd)
        return;
    const tile_channel *c = mChannel(wnd->chn());
    if (c && c->smart)
        wnd->setSmartVisible(!wnd->isZoomed());
}

void TileWall::onSnapshotFinished(bool ok)
{
    QToolTip::showText(QCursor::pos(), ok ? tr("抓图成功") : tr("抓图失败"), mView);
}

bool TileWall::knownChannel(unsigned chn)
{
    // One comparison covers both ends: a channel of -1 arrives as 4294967295 and is refused like
    // one past the last.
    if (chn < unsigned(mChnNum))
        return true;
    int skipped = 0;
    if (mBadChannelLog.allow(&skipped))
        qCritical("Invalid chn[%d].%s", int(chn), log_limiter::skippedNote(skipped).c_str());
    return false;
}

void TileWall::deliver(tile_channel &c, unsigned chn, flink_stream_id stream,
                       const kuvo_frame_hdr *frame)
{
    // Read once into a local: apply() may change the index at any moment, and the value checked
    // must be the value used. Relaxed order is enough, as the tile list itself does not change.
    const int wndIdx = c.wndIdx.load(std::memory_order_relaxed);
    if (wndIdx < 0 || wndIdx >= int(mUI.wnds.size())) {
        int skipped = 0;
        // The mask maps the stream id to a limiter from 0 to 3, so id 6 would share number 2. The
        // frame is dropped whether or not it is logged.
        if (!c.frameLog[size_t(stream) & 3].allow(&skipped))
            return;
        const std::string note = log_limiter::skippedNote(skipped);
        if (mLogNamesChannel)
            qCritical("Invalid wndIdx %d, chn[%d].%s", wndIdx, int(chn), note.c_str());
        else
            qCritical("Invalid wndIdx %d.%s", wndIdx, note.c_str());
        return;
    }
    mUI.wnds[size_t(wndIdx)]->inputFrame(stream, frame);
}
