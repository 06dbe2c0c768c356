// Focus, the toolbar of the focused tile, its actions and the view's events.
#include "PlaybackWidget.h"

#include "TileWall.h"
#include "VideoWnd.h"
#include "WndToolBar.h"

#include <client/common/relayout_event.h>
#include <client/widgets/PushButton.h>

#include <QEvent>

void PlaybackWidget::onWndClicked(int wndIdx)
{
    if (mModule != MODULE_PLAYBACK || !mWall->focus(wndIdx))
        return;
    mFocusedChn = mWall->focusedChn();
    updateToolBar(true);
}

void PlaybackWidget::wndDbClickedSlot(int wndIdx)
{
    if (!mWall->filledTile(wndIdx))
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
    mWall->followZoom(qobject_cast<VideoWnd *>(sender()));
}

void PlaybackWidget::updateToolBar(bool show)
{
    WndToolBar *bar = toolBar();
    if (!show || mModule != MODULE_PLAYBACK) {
        bar->hide();
        return;
    }
    VideoWnd *wnd = mWall->focusedWnd();
    const playback_channel *c = wnd ? channel(wnd->chn()) : nullptr;
    if (!c)
        return;
    mWall->placeToolBar(*c);
    bar->captureBtn->setEnabled(true);
    // Hidden in this view; kept in step with the focused channel's sound.
    const bool audio = wnd->chn() == mFocusedChn.load();
    bar->audioBtn->setChecked(audio);
    bar->audioBtn->setToolTip(audio ? tr("停止播放摄像机音频") : tr("播放摄像机音频"));
    bar->show();
}

void PlaybackWidget::toggleSmart()
{
    VideoWnd *wnd = mWall->actionTile();
    // Playback always asks for analytics data: the masks stay as they are.
    if (playback_channel *c = channel(wnd->chn()))
        mWall->toggleSmart(wnd, *c);
}

void PlaybackWidget::resetZoom()
{
    mWall->resetZoom();
}

void PlaybackWidget::capture()
{
    VideoWnd *wnd = mWall->actionTile();
    if (wnd->chn() == -1)
        return;
    // The tile reports the outcome once the file is written or cannot be.
    wnd->armSnapshot();
}

bool PlaybackWidget::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // A paused picture is redrawn by the playback SDK at the new size: no
    // frame is stepped here, so moving the window never advances the replay.
    if (type == QEvent::Resize || type == QEvent::Hide || type == RELAYOUT_EVENT) {
        if (VideoWnd *wnd = mWall->hideFocus())
            mFocusedChn = wnd->chn();
    }
    return Widget::event(event);
}
