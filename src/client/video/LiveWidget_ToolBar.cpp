// Focus, the toolbar of the focused tile and its actions.
#include "LiveWidget.h"

#include "LiveSplitDefault.h"
#include "PushButton.h"
#include "VideoWnd.h"
#include "WndToolBar.h"
#include "toolbar_placement.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/device/slink.h>
#include <client/rtsp/rtsp_talking.h>

#include <QCursor>
#include <QDialog>
#include <QJsonArray>
#include <QToolTip>

namespace {

LiveWidget::PtzDialogRunner ptzRunner = nullptr;

} // namespace

void LiveWidget::onWndClicked(int wndIdx)
{
    if (wndIdx < 0 || wndIdx >= int(mUI.wnds.size()) || mUI.wnds[size_t(wndIdx)]->chn() == -1)
        return;
    if (VideoWnd *wnd = focusedWnd())
        wnd->setFocusBorder(false, false);
    mUI.wnds[size_t(wndIdx)]->setFocusBorder(true, false);
    mFocusedWndIdx = wndIdx;
    updateToolBar(true);
}

void LiveWidget::wndDbClickedSlot(int wndIdx)
{
    if (wndIdx < 0 || wndIdx >= int(mUI.wnds.size()) || mUI.wnds[size_t(wndIdx)]->chn() == -1)
        return;
    mSplitDefault->toggleSingle(wndIdx);
}

void LiveWidget::onZoomStatusChanged()
{
    if (VideoWnd *wnd = focusedWnd())
        mUI.toolBar->cancelZoomBtn->setVisible(wnd->isZoomed());
    auto *wnd = qobject_cast<VideoWnd *>(sender());
    if (!wnd)
        return;
    const live_channel *c = channel(wnd->chn());
    // Analytics are drawn for the whole picture; a zoomed tile hides them.
    if (c && c->smart)
        wnd->setSmartVisible(!wnd->isZoomed());
}

void LiveWidget::updateToolBar(bool show)
{
    WndToolBar *bar = mUI.toolBar;
    if (!show) {
        bar->hide();
        return;
    }
    const int chn = focusedChn();
    const live_channel *c = channel(chn);
    if (!c)
        return;
    // A copy of the last channel list: the GUI thread never waits for a call.
    const QJsonArray channels = slink::instance()->channel_list();
    const int protocolType =
        chn < channels.size() ? channels.at(chn).toObject().value("ProtocolType").toInt(25) : 25;
    bar->move(toolBarPos());
    bar->cancelZoomBtn->setVisible(focusedWnd()->isZoomed());

    const bool play = c->playAuth;
    bar->smartBtn->setChecked(c->smart);
    bar->smartBtn->setEnabled(play);
    bar->smartBtn->setToolTip(c->smart ? tr("隐藏AI智能规则和结果") : tr("显示AI智能规则和结果"));

    const bool audio = mAudioOn && chn == mAudioChn;
    bar->audioBtn->setChecked(audio);
    bar->audioBtn->setEnabled(play);
    bar->audioBtn->setToolTip(audio ? tr("停止播放摄像机音频") : tr("播放摄像机音频"));

    const bool talk = chn == mTalkChn;
    bar->talkingBtn->setChecked(talk);
    bar->talkingBtn->setToolTip(talk ? tr("关闭语音对讲") : tr("开启语音对讲"));

    bar->captureBtn->setEnabled(c->captureAuth && play);
    bar->ptzCtlBtn->setEnabled(c->ptzAuth && play);
    bar->driveAwayBtn->setVisible(protocolType == 26 || device_login::get().ProductType == 2);
    bar->show();
}

QPoint LiveWidget::toolBarPos() const
{
    return toolBarPosition(this, focusedWnd(), mUI.toolBar->size());
}

void LiveWidget::toggleSmart()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    VideoWnd *wnd = focusedWnd();
    live_channel *c = channel(wnd->chn());
    if (!c)
        return;
    if (!c->playAuth) {
        mUI.toolBar->smartBtn->setChecked(c->smart);
        return;
    }
    c->smart = !c->smart;
    wnd->setSmartVisible(c->smart && !wnd->isZoomed());
    mUI.toolBar->smartBtn->setChecked(c->smart);
    mUI.toolBar->smartBtn->setToolTip(c->smart ? tr("隐藏AI智能规则和结果")
                                               : tr("显示AI智能规则和结果"));
    sendStreamMasks(false);
}

void LiveWidget::toggleAudio()
{
    const int chn = focusedChn();
    live_channel *c = channel(chn);
    if (!c)
        return;
    PushButton *button = mUI.toolBar->audioBtn;
    if (!c->playAuth) {
        button->setChecked(mAudioOn && chn == mAudioChn);
        return;
    }
    if (!mAudioOn) {
        stopTalk(true);
        driveAway(chn, false);
        mAudioChn = chn;
        button->setToolTip(tr("停止播放摄像机音频"));
        mAudioOn = true;
    } else if (chn == mAudioChn) {
        button->setToolTip(tr("播放摄像机音频"));
        mAudioOn = false;
        mAudioChn = -1;
    } else {
        mAudioChn = chn;
        button->setToolTip(tr("停止播放摄像机音频"));
    }
    button->setChecked(mAudioOn && chn == mAudioChn);
    sendStreamMasks(false);
}

void LiveWidget::toggleTalk()
{
    const int chn = focusedChn();
    if (!channel(chn))
        return;
    PushButton *button = mUI.toolBar->talkingBtn;
    if (!mTalkAuth) {
        button->setChecked(chn == mTalkChn);
        return;
    }
    if (chn == mTalkChn) {
        rtsp_talking::instance()->stop();
        mTalkChn = -1;
        button->setChecked(false);
        button->setToolTip(tr("开启语音对讲"));
        return;
    }
    const bool audioWasOn = mAudioOn;
    const int audioChn = mAudioChn;
    stopAudio(true);
    driveAway(chn, false);
    if (rtsp_talking::instance()->start(chn)) {
        mTalkChn = chn;
        button->setChecked(true);
        button->setToolTip(tr("关闭语音对讲"));
        return;
    }
    // Nothing else changes: the camera sound comes back.
    mAudioChn = audioChn;
    mAudioOn = audioWasOn;
    if (audioWasOn && chn == audioChn) {
        mUI.toolBar->audioBtn->setChecked(true);
        mUI.toolBar->audioBtn->setToolTip(tr("停止播放摄像机音频"));
    }
    button->setChecked(false);
    showTip(tr("开启语音对讲失败"));
}

void LiveWidget::stopAudio(bool forget)
{
    mAudioOn = false;
    const int focused = focusedChn();
    if (focused != -1 && focused == mAudioChn) {
        mUI.toolBar->audioBtn->setChecked(false);
        mUI.toolBar->audioBtn->setToolTip(tr("播放摄像机音频"));
    }
    if (forget)
        mAudioChn = -1;
}

void LiveWidget::stopTalk(bool forget)
{
    rtsp_talking::instance()->stop();
    const int focused = focusedChn();
    if (focused != -1 && focused == mTalkChn) {
        mUI.toolBar->talkingBtn->setChecked(false);
        mUI.toolBar->talkingBtn->setToolTip(tr("开启语音对讲"));
    }
    if (forget)
        mTalkChn = -1;
}

void LiveWidget::onTalkEnded(int chn)
{
    // The session broke and the talk is stopped already: only the button is
    // left to follow.
    if (chn != mTalkChn)
        return;
    const int focused = focusedChn();
    if (focused != -1 && focused == mTalkChn) {
        mUI.toolBar->talkingBtn->setChecked(false);
        mUI.toolBar->talkingBtn->setToolTip(tr("开启语音对讲"));
    }
    mTalkChn = -1;
}

void LiveWidget::capture()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    const live_channel *c = channel(focusedChn());
    if (!c || !c->playAuth || !c->captureAuth)
        return;
    // The tile reports the outcome once the file is written or cannot be.
    focusedWnd()->armSnapshot();
}

void LiveWidget::onSnapshotFinished(bool ok)
{
    showTip(ok ? tr("抓图成功") : tr("抓图失败"));
}

void LiveWidget::showTip(const QString &text)
{
    QToolTip::showText(QCursor::pos(), text, this);
}

void LiveWidget::resetZoom()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    focusedWnd()->resetZoom();
}

void LiveWidget::openPtz()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    const live_channel *c = channel(focusedChn());
    if (!c || !c->playAuth || !c->ptzAuth)
        return;
    if (!ptzRunner) {
        qWarning("PTZ control not available.");
        return;
    }
    if (mPtzDialog) {
        mPtzDialog->raise();
        return;
    }
    mPtzDialog = ptzRunner(focusedChn(), mChnNum, this);
}

void LiveWidget::closePtzDialog()
{
    // Deleted here and now: the view (its parent) may be going.
    delete mPtzDialog.data();
}

void LiveWidget::setPtzDialogRunner(PtzDialogRunner runner)
{
    ptzRunner = runner;
}

void LiveWidget::driveAwayClicked()
{
    LUMI_ASSERT(mFocusedWndIdx >= 0 && mFocusedWndIdx < int(mUI.wnds.size()));
    const int chn = focusedChn();
    if (!channel(chn))
        return;
    stopTalk(true);
    stopAudio(true);
    driveAway(chn, true);
}
