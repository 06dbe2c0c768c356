/*
 * Runs one channel's live preview inside a configuration panel. mStartWanted holds the page's
 * request and mStarted the state of the stream, so a hide event can pause and a show event resume,
 * while stop() ends both. Frames arrive in the static onFrame(), which finds its panel through the
 * user pointer and passes picture types to the tile. Play rights are kept as bits in mPlayAuth,
 * and channelMap() turns the current channel's bit into the map given to the service.
 */
#include "ConfigWidget.h"

#include <client/common/device_login.h>
#include <client/common/user_auth.h>
#include <client/device/flink_live_service.h>
#include <client/video/VideoCanvas.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>

namespace {

int currentChnNum()
{
    // A negative count becomes 0, which keeps the bit array's size valid and makes start() refuse
    // every channel.
    return std::max(0, device_login::get().ChnNum);
}

bool isPictureFrame(uint32_t type)
{
    switch (type) {
    case 1:
    case 9:
    case 18:
    case 19:
    case 24:
    case 25:
    case 161:
    case 162:
    case 168:
        return true;
    default:
        return false;
    }
}

} // namespace

ConfigWidget::ConfigWidget(QWidget *parent) : Widget(parent)
{
    // fill() also sets the array's size. Every channel begins as granted until refreshPlayAuth()
    // reads the user's list.
    mPlayAuth.fill(true, currentChnNum());
    mLayout = new QHBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);

    mVideoWnd = new VideoWnd(0, 2, nullptr);
    mVideoWnd->hide();
    mVideoWnd->setFocusBorder(true, true);
    mVideoWnd->installEventFilter(this);
    mVideoWnd->canvas()->installEventFilter(this);
    mVideoWnd->setAttribute(Qt::WA_MouseTracking);
    mLayout->addWidget(mVideoWnd);

    connect(user_auth_notice::instance(), &user_auth_notice::changed, this,
            &ConfigWidget::refreshPlayAuth);
}

ConfigWidget::~ConfigWidget()
{
    // No frame may reach a panel that is gone.
    if (mStarted)
        pauseStream();
}

bool ConfigWidget::start(int chn)
{
    qDebug() << this << "call start.";
    const int chnNum = currentChnNum();
    if (chn < 0 || chn >= chnNum) {
        qCritical("Invalid chn: %d\n", chn);
        return false;
    }
    // A later login may bring more channels: their rights start granted,
    // and channelMap never reads past the array.
    if (mPlayAuth.size() != chnNum) {
        const int old = mPlayAuth.size();
        mPlayAuth.resize(chnNum);
        for (int i = old; i < chnNum; ++i)
            mPlayAuth.setBit(i, true);
    }
    mStartWanted = true;
    if (!startStream(chn)) {
        // Withdrawn so that a later show event does not retry a start whose caller was told it
        // failed.
        mStartWanted = false;
        return false;
    }
    return true;
}

void ConfigWidget::stop()
{
    // Without this, the next show event would start the preview again.
    mStartWanted = false;
    pauseStream();
}

bool ConfigWidget::startStream(int chn)
{
    if (mStarted && chn == mChannel) {
        qWarning("Already started.");
        return true;
    }
    // A running preview keeps the service's client: only the channel map
    // moves to the new channel.
    const bool retarget = mStarted;
    // Must be set before refreshPlayAuth() and channelMap(), because the map is built from
    // mChannel.
    mChannel = chn;
    mVideoWnd->setChn(chn);
    mVideoWnd->show();
    mVideoWnd->openStream();
    // On a first start mStarted is still false, so this updates only the bits, and the
    // set_streams() call below sends the map.
    refreshPlayAuth();
    if (!retarget && !flink_live_service::instance().start(&ConfigWidget::onFrame, this, 1)) {
        // Another view holds the service, or it could not start: this
        // panel would never get a frame.
        qCritical("Preview stream service start failed.");
        mVideoWnd->closeStream(true);
        mVideoWnd->hide();
        return false;
    }
    flink_live_service::instance().set_streams(channelMap(), true);
    mStarted = true;
    return true;
}

void ConfigWidget::pauseStream()
{
    if (!mStarted) {
        qWarning("Not started.\n");
        return;
    }
    mStarted = false;
    // The service is stopped before the tile that takes its frames is closed. mStartWanted stays
    // as it is, so that a pause can be resumed.
    flink_live_service::instance().stop();
    mVideoWnd->closeStream(true);
    mVideoWnd->hide();
}

void ConfigWidget::onFrame(const kuvo_frame_hdr *frame, unsigned, flink_stream_id stream,
                           void *user)
{
    auto *self = static_cast<ConfigWidget *>(user);
    if (!frame || !self)
        return;
    if (!isPictureFrame(frame->frame_type))
        return;
    self->mVideoWnd->inputFrame(stream, frame);
}

flink_stream_map ConfigWidget::channelMap() const
{
    // A channel outside the array counts as having no right, which avoids reading past its end.
    const bool play = mChannel >= 0 && mChannel < mPlayAuth.size() && mPlayAuth.testBit(mChannel);
    return {{unsigned(mChannel), play ? 1u : 0x80000001u}};
}

void ConfigWidget::refreshPlayAuth()
{
    const QJsonArray list = user_auth::get().value("ChnList").toArray();
    bool changed = false;
    for (int i = 0; i < list.size() && i < mPlayAuth.size(); ++i) {
        const QJsonValue v = list.at(i).toObject().value("PlayAuth");
        // A missing or non-boolean entry counts as no right, whereas channels beyond the end of
        // the list keep their present bit.
        const bool right = v.isBool() ? v.toBool() : false;
        if (right != mPlayAuth.testBit(i)) {
            mPlayAuth.setBit(i, right);
            changed = true;
        }
    }
    // A change to any channel's right sends the map again, even if the current channel's own right
    // is the same.
    if (mStarted && changed)
        flink_live_service::instance().set_streams(channelMap(), true);
}

bool ConfigWidget::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        qDebug() << objectName() << event->type();
        // Only a wanted preview resumes, on the channel it had before the pause; a panel that was
        // stopped stays dark until start() is called.
        if (mStartWanted)
            startStream(mChannel);
    } else if (event->type() == QEvent::Hide) {
        qDebug() << objectName() << event->type();
        pauseStream();
    }
    return Widget::event(event);
}

void ConfigWidget::setVisible(bool visible)
{
    // Hiding the panel itself comes through here, while hiding its window only delivers a Hide
    // event to event(). Stopping first clears mStartWanted, so showing the panel again does not
    // bring the preview back unasked.
    if (!visible)
        stop();
    Widget::setVisible(visible);
}
