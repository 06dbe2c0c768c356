// Focus, the toolbar of the focused tile and its actions.
#include "LiveWidget.h"

#include "LiveSplitDefault.h"
#include "TileWall.h"
#include "VideoWnd.h"
#include "WndToolBar.h"

#include <client/common/device_login.h>
#include <client/device/slink.h>
#include <client/rtsp/rtsp_talking.h>
#include <client/widgets/PushButton.h>

#include <QCursor>
#include <QDialog>
#include <QJsonArray>
#include <QToolTip>

namespace {

// Shared by all live views and null until setPtzDialogRunner() is called; until then openPtz()
// only logs a warning.
LiveWidget::PtzDialogRunner ptzRunner = nullptr;

} // namespace

void LiveWidget::onWndClicked(int wndIdx)
{
    if (mWall->focus(wndIdx))
        updateToolBar(true);
}

void LiveWidget::wndDbClickedSlot(int wndIdx)
{
    if (mWall->filledTile(wndIdx))
        mSplitDefault->toggleSingle(wndIdx);
}

void LiveWidget::onZoomStatusChanged()
{
    mWall->followZoom(qobject_cast<VideoWnd *>(sender()));
}

void LiveWidget::updateToolBar(bool show)
{
    WndToolBar *bar = toolBar();
    if (!show) {
        bar->hide();
        return;
    }
    const int chn = focusedChn();
    const live_channel *c = channel(chn);
    // Without a focused channel the bar is left as it was, neither shown nor hidden.
    if (!c)
        return;
    // A copy of the last channel list: the GUI thread never waits for a call.
    const QJsonArray channels = slink::instance()->channel_list();
    // A channel past the end of the list and an entry without the number both count as 25. Only 26
    // shows the drive-away button by itself, so such a channel gets it only when ProductType is 2.
    const int protocolType =
        chn < channels.size() ? channels.at(chn).toObject().value("ProtocolType").toInt(25) : 25;
    mWall->placeToolBar(*c);

    const bool play = c->playAuth;
    bar->smartBtn->setEnabled(play);

    // Both tests are needed: stopAudio(false) clears mAudioOn but keeps mAudioChn, so the channel
    // alone does not prove that sound is on.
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

void LiveWidget::toggleSmart()
{
    VideoWnd *wnd = mWall->actionTile();
    live_channel *c = channel(wnd->chn());
    if (!c)
        return;
    // The click may have flipped the button already, so a refusal sets it back to the stored
    // state.
    if (!c->playAuth) {
        toolBar()->smartBtn->setChecked(c->smart);
        return;
    }
    mWall->toggleSmart(wnd, *c);
    sendStreamMasks(false);
}

// Three cases: sound off turns it on for the focused channel, sound on here turns it off, and
// sound on elsewhere moves it. With sound on channel 2 and focus on 5, mAudioChn goes from 2 to 5
// and mAudioOn stays true. Only the first case ends talk and drive-away, because toggleTalk() and
// driveAwayClicked() turn the sound off themselves.
void LiveWidget::toggleAudio()
{
    const int chn = focusedChn();
    live_channel *c = channel(chn);
    if (!c)
        return;
    PushButton *button = toolBar()->audioBtn;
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
    PushButton *button = toolBar()->talkingBtn;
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
    // Saved before stopAudio(true) overwrites both; the failure path below needs them.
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
    // The toolbar shows the focused tile only, so sound that returns on another channel changes no
    // button.
    if (audioWasOn && chn == audioChn) {
        toolBar()->audioBtn->setChecked(true);
        toolBar()->audioBtn->setToolTip(tr("停止播放摄像机音频"));
    }
    button->setChecked(false);
    showTip(tr("开启语音对讲失败"));
}

// With forget false the channel stays in mAudioChn while the sound is off. The button is compared
// with mAudioChn, so that field may be cleared only afterwards. The test for -1 matters because no
// focus and no sound channel would otherwise look equal.
void LiveWidget::stopAudio(bool forget)
{
    mAudioOn = false;
    const int focused = focusedChn();
    if (focused != -1 && focused == mAudioChn) {
        toolBar()->audioBtn->setChecked(false);
        toolBar()->audioBtn->setToolTip(tr("播放摄像机音频"));
    }
    if (forget)
        mAudioChn = -1;
}

// Keeps the same order as stopAudio(): the button follows while mTalkChn still names the channel.
void LiveWidget::stopTalk(bool forget)
{
    rtsp_talking::instance()->stop();
    const int focused = focusedChn();
    if (focused != -1 && focused == mTalkChn) {
        toolBar()->talkingBtn->setChecked(false);
        toolBar()->talkingBtn->setToolTip(tr("开启语音对讲"));
    }
    if (forget)
        mTalkChn = -1;
}

// An end reported for channel 3 after talk moved to 5, or after stopTalk(true) set -1, no longer
// matches and is dropped.
void LiveWidget::onTalkEnded(int chn)
{
    // The session broke and the talk is stopped already: only the button is
    // left to follow.
    if (chn != mTalkChn)
        return;
    const int focused = focusedChn();
    if (focused != -1 && focused == mTalkChn) {
        toolBar()->talkingBtn->setChecked(false);
        toolBar()->talkingBtn->setToolTip(tr("开启语音对讲"));
    }
    mTalkChn = -1;
}

void LiveWidget::capture()
{
    VideoWnd *wnd = mWall->actionTile();
    const live_channel *c = channel(wnd->chn());
    if (!c || !c->playAuth || !c->captureAuth)
        return;
    // The tile reports the outcome once the file is written or cannot be.
    wnd->armSnapshot();
}

void LiveWidget::showTip(const QString &text)
{
    QToolTip::showText(QCursor::pos(), text, this);
}

void LiveWidget::resetZoom()
{
    mWall->resetZoom();
}

void LiveWidget::openPtz()
{
    const int chn = mWall->actionTile()->chn();
    const live_channel *c = channel(chn);
    if (!c || !c->playAuth || !c->ptzAuth)
        return;
    if (!ptzRunner) {
        qWarning("PTZ control not available.");
        return;
    }
    // One dialog at a time: an open one is raised whichever channel it was opened for, and chn is
    // not passed on to it.
    if (mPtzDialog) {
        mPtzDialog->raise();
        return;
    }
    mPtzDialog = ptzRunner(chn, mChnNum, this);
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

// The reverse of toggleAudio() and toggleTalk(), which send a drive-away stop before sound begins.
// The requests run one after another on a single worker, so a stop followed by this start reaches
// the recorder in that order.
void LiveWidget::driveAwayClicked()
{
    const int chn = mWall->actionTile()->chn();
    if (!channel(chn))
        return;
    stopTalk(true);
    stopAudio(true);
    driveAway(chn, true);
}
