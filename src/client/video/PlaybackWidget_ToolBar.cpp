// Focus, the toolbar of the focused tile, its actions and the view's events.
#include "PlaybackWidget.h"

#include "PushButton.h"
#include "VideoWnd.h"
#include "WndToolBar.h"
#include "toolbar_placement.h"

#include <client/common/process_end.h>
#include <client/common/relayout_event.h>

#include <QCursor>
#include <QEvent>
#include <QToolTip>

VideoWnd *PlaybackWidget::focusedWnd() const
{
    if (mFocusedWndIdx < 0 || mFocusedWndIdx >= int(mUI.wnds.size()))
        return nullptr;
    return mUI.wnds[size_t(mFocusedWndIdx)];
}

void PlaybackWidget::onWndClicked(int wndIdx)
{
    if (mModule != MODULE_PLAYBACK || wndIdx < 0 || wndIdx >= int(mUI.wnds.size()))
        return;
    VideoWnd *wnd = mUI.wnds[size_t(wndIdx)];
    if (wnd->chn() == -1)
        return;
    if (VideoWnd *focused = focusedWnd())
        focused->setFocusBorder(false, false);
    wnd->setFocusBorder(true, false);
    mFocusedWndIdx = wndIdx;
    mFocusedChn = wnd->chn();
    updateToolBar(true);
}

void PlaybackWidget::wndDbClickedSlot(int wndIdx)
{
    if (wndIdx < 0 || wndIdx >= int(mUI.wnds.size()) || mUI.wnds[size_t(wndIdx)]->chn() == -1)
        return;
    if (mSplitNum == 1) {
        mPageStart -= mSingleOffset;
        setSplitNum(mLastSplitNum);
    } else {
        mPageStart += wndIdx;
        mSingleOffset = wndIdx;
        mLastSplitNum = mSplitNum;
        setSplitNum(1);
    }
}

void PlaybackWidget::onZoomStatusChanged()
{
    if (VideoWnd *wnd = focusedWnd())
        mUI.toolBar->cancelZoomBtn->setVisible(wnd->isZoomed());
    auto *wnd = qobject_cast<VideoWnd *>(sender());
    if (!wnd)
        return;
    const playback_channel *c = channel(wnd->chn());
    // Analytics are drawn for the whole picture; a zoomed tile hides them.
    if (c && c->smart)
        wnd->setSmartVisible(!wnd->isZoomed());
}

void PlaybackWidget::updateToolBar(bool show)
{
    WndToolBar *bar = mUI.toolBar;
    if (!show || mModule != MODULE_PLAYBACK) {
        bar->hide();
        return;
    }
    VideoWnd *wnd = focusedWnd();
    const playback_channel *c = wnd ? channel(wnd->chn()) : nullptr;
    if (!c)
        return;
    bar->move(toolBarPos());
    bar->cancelZoomBtn->setVisible(wnd->isZoomed());
    bar->smartBtn->setChecked(c->smart);
    bar->smartBtn->setToolTip(c->smart ? tr("隐藏AI智能规则和结果") : tr("显示AI智能规则和结果"));
    bar->captureBtn->setEnabled(true);
    // Hidden in this view; kept in step with the focused channel's sound.
    const bool audio = wnd->chn() == mFocusedChn.load();
    bar->audioBtn->setChecked(audio);
    bar->audioBtn->setToolTip(audio ? tr("停止播放摄像机音频") : tr("播放摄像机音频"));
    bar->show();
}

QPoint PlaybackWidget::toolBarPos() const
{
    return toolBarPosition(this, focusedWnd(), mUI.toolBar->size());
}

void PlaybackWidget::toggleSmart()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    VideoWnd *wnd = focusedWnd();
    playback_channel *c = channel(wnd->chn());
    if (!c)
        return;
    // Playback always asks for analytics data: the masks stay as they are.
    c->smart = !c->smart;
    wnd->setSmartVisible(c->smart && !wnd->isZoomed());
    mUI.toolBar->smartBtn->setChecked(c->smart);
    mUI.toolBar->smartBtn->setToolTip(c->smart ? tr("隐藏AI智能规则和结果")
                                               : tr("显示AI智能规则和结果"));
}

void PlaybackWidget::resetZoom()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    focusedWnd()->resetZoom();
}

void PlaybackWidget::capture()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    VideoWnd *wnd = focusedWnd();
    if (wnd->chn() == -1)
        return;
    // The tile reports the outcome once the file is written or cannot be.
    wnd->armSnapshot();
}

void PlaybackWidget::onSnapshotFinished(bool ok)
{
    QToolTip::showText(QCursor::pos(), ok ? tr("抓图成功") : tr("抓图失败"), this);
}

bool PlaybackWidget::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // A paused picture is redrawn by the playback SDK at the new size: no
    // frame is stepped here, so moving the window never advances the replay.
    if (type == QEvent::Resize || type == QEvent::Hide || type == RELAYOUT_EVENT) {
        if (VideoWnd *wnd = focusedWnd()) {
            wnd->setFocusBorder(false, false);
            mFocusedChn = wnd->chn();
        }
        mUI.toolBar->hide();
    }
    return Widget::event(event);
}
