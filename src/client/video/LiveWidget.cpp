/*
 * Runs the live page: it takes JSON commands, lays channels out on the tiles and tells the stream
 * service what each shown channel needs. A split or page command goes through the split
 * controller, returns as splitChanged to onSplitChanged and, while live runs, ends in
 * applySplitConfig, which refills the tiles and sends new stream masks. Frames arrive on the
 * stream thread in onFrame, and wantsFrame checks them against the masks kept in mLiveChannels.
 * Starting and stopping follow both the commands and the widget's visibility, with mStartWanted
 * holding what the page last asked for.
 */
#include "LiveWidget.h"

#include "LiveSplitController.h"
#include "LiveSplitDefault.h"
#include "TileWall.h"
#include "VideoWnd.h"
#include "WndToolBar.h"
#include "audio_player.h"
#include "live_barcode_poll.h"
#include "modal_dialogs.h"
#include "tile_grid.h"

#include <client/common/device_login.h>
#include <client/common/module_command.h>
#include <client/common/process_end.h>
#include <client/common/relayout_event.h>
#include <client/common/user_auth.h>
#include <client/device/flink_live_service.h>
#include <client/rtsp/rtsp_talking.h>
#include <client/widgets/PushButton.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

PluginModule *createLiveModule(int, QWidget **widget)
{
    // The object leaves through two different base classes, whose addresses can differ, so both
    // pointers are converted from the exact type.
    auto *live = new LiveWidget(nullptr);
    *widget = live;
    return live;
}

// A flag of the page or of the rights: a JSON boolean, anything else reads as
// the default.
bool boolValue(const QJsonObject &o, const char *key, bool fallback)
{
    // A missing key, the number 1 or the string "true" all give the fallback.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

const module_descriptor kLiveModule = {MODULE_LIVE, &createLiveModule};

LiveWidget::LiveWidget(QWidget *parent)
    : Widget(parent), mChnNum(std::max(0, device_login::get().ChnNum))
{
    setObjectName("LiveWidget");
    // Qt needs both types registered before they can travel in a queued call, such as an invoked
    // setBarcode or a queued splitChanged.
    registerRatioRectMetaType();
    qRegisterMetaType<SplitConfig>("SplitConfig");
    const device_login_info login = device_login::get();

    // "LiveNum" tiles, fixed for the module's life.
    mWall.reset(new TileWall(
        this, std::max(0, login.LiveNum), mChnNum,
        [this](int chn) -> tile_channel * { return channel(chn); }, true));
    mWall->connectView(this);
    WndToolBar *bar = mWall->toolBar();
    connect(bar->audioBtn, &QPushButton::clicked, this, &LiveWidget::toggleAudio);
    connect(bar->talkingBtn, &QPushButton::clicked, this, &LiveWidget::toggleTalk);
    connect(bar->ptzCtlBtn, &QPushButton::clicked, this, &LiveWidget::openPtz);
    connect(bar->driveAwayBtn, &QPushButton::clicked, this, &LiveWidget::driveAwayClicked);
    // The talk session's camera sound plays through the tiles' shared output.
    rtsp_talking::set_audio_sink(
        [](const kuvo_frame_hdr *frame) { audio_player::instance()->input(frame); });
    connect(rtsp_talking::instance(), &rtsp_talking::talkEnded, this, &LiveWidget::onTalkEnded);
    // The device decides whether the button is shown; the user's right decides in refreshAuth
    // whether it is enabled.
    bar->talkingBtn->setVisible(login.SupportTalking);
    bar->audioBtn->setVisible(true);
    bar->ptzCtlBtn->setVisible(true);
    bar->driveAwayBtn->setVisible(true);

    mLiveChannels.reset(new live_channel[size_t(mChnNum)]);
    mSplitController = new LiveSplitController(this);
    mSplitDefault.reset(new LiveSplitDefault(mSplitController));
    // Connected before activate, which publishes the first layout at once. Live is not started
    // yet, so onSplitChanged only stores that layout for start.
    connect(mSplitController, &LiveSplitController::splitChanged, this,
            &LiveWidget::onSplitChanged);
    mSplitDefault->activate();
    connect(user_auth_notice::instance(), &user_auth_notice::changed, this,
            &LiveWidget::refreshAuth);
}

LiveWidget::~LiveWidget()
{
    closePtzDialog();
    // A logout deletes the module: no frame may reach it afterwards.
    if (mStarted)
        stop();
    // stop does this too; the call here covers a view that is destroyed while not started.
    stopBarcodePoller();
}

QJsonObject LiveWidget::handleRequest(const QJsonObject &request)
{
    LUMI_ASSERT(request.value("Module").toInt(MODULE_UNKNOW) == MODULE_LIVE);
    qDebug().noquote() << "Live: " + QString::fromUtf8(QJsonDocument(request).toJson());
    using Row = module_command_row<LiveWidget>;
    static const Row kCommands[] = {
        {CMD_START,
         [](LiveWidget &w, const QJsonObject &, QJsonObject &) {
             // Set before start, so that if the service fails now, the next Show event tries
             // again.
             w.mStartWanted = true;
             w.start();
         }},
        {CMD_STOP,
         [](LiveWidget &w, const QJsonObject &, QJsonObject &) {
             w.mStartWanted = false;
             w.stop();
         }},
        {CMD_SET_SPLIT_NUM,
         [](LiveWidget &w, const QJsonObject &data, QJsonObject &) {
             // A missing or non-numeric count reads as 1.
             const int count = data.value("SplitNum").toInt(1);
             // The tiles were made once; a layout needing more is refused.
             if (count > int(w.wnds().size()))
                 qWarning("Invalid split num %d.", count);
             else
                 w.mSplitController->setSplitNum(count);
         }},
        {CMD_NEXT_PAGE,
         [](LiveWidget &w, const QJsonObject &, QJsonObject &) { w.mSplitController->nextPage(); }},
        {CMD_PREV_PAGE,
         [](LiveWidget &w, const QJsonObject &, QJsonObject &) { w.mSplitController->prevPage(); }},
        {CMD_SET_OSD_VISIBLE,
         [](LiveWidget &w, const QJsonObject &data, QJsonObject &) {
             w.setOsdVisible(boolValue(data, "Visible", false));
         }},
    };
    // The reply echoes the request, with Result 0 and empty Data filled in before the row runs. An
    // unknown command gets an empty object instead.
    QJsonObject reply = request;
    reply.insert("Result", 0);
    reply.insert("Data", QJsonObject());
    const int command = moduleCommand(request);
    const Row *row = module_command_table<LiveWidget>(kCommands).find(command);
    if (!row) {
        qDebug("Unknow cmd %d.", command);
        return QJsonObject();
    }
    row->handle(*this, request.value("Data").toObject(), reply);
    return reply;
}

void LiveWidget::setBarcode(int chn, bool enabled, ratio_rect rect)
{
    if (chn < 0 || chn >= mChnNum) {
        qCritical("Invalid chn[%d].", chn);
        return;
    }
    // Loaded once, so the index that is checked is also the one used, even if the channel moves to
    // another tile meanwhile.
    const int wndIdx = mLiveChannels[size_t(chn)].wndIdx.load();
    if (wndIdx < 0 || wndIdx >= int(wnds().size())) {
        qCritical("Invalid wndIdx %d, chn[%d].", wndIdx, chn);
        return;
    }
    wnds()[size_t(wndIdx)]->setBarcodeRect(enabled, rect);
}

void LiveWidget::setOsdVisible(bool visible)
{
    // Kept as well as applied, because applySplitConfig passes it to the wall with each new
    // layout.
    mOsdVisible = visible;
    for (VideoWnd *wnd : wnds())
        wnd->setOsdVisible(visible);
}

void LiveWidget::setVisible(bool visible)
{
    if (!visible) {
        // Hiding by this call cancels the page's wish to run. A Hide event that comes another way,
        // such as from a hidden parent, leaves mStartWanted set, and the next Show starts live
        // again.
        mStartWanted = false;
        stop();
    }
    Widget::setVisible(visible);
}

bool LiveWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        mWall->hideFocus();
        break;
    case QEvent::Show:
        qDebug("Enter live.");
        if (mStartWanted)
            start();
        break;
    case QEvent::Hide:
        closeModalDialogs();
        closePtzDialog();
        stop();
        qDebug("Leave live.");
        break;
    default:
        if (event->type() == RELAYOUT_EVENT)
            mWall->hideFocus();
        break;
    }
    return Widget::event(event);
}

void LiveWidget::start()
{
    if (mStarted) {
        qWarning("Already started.");
        return;
    }
    // Rights come first because the masks built from the layout carry the play right.
    // applySplitConfig only stores those masks at this point, as mStarted is still false.
    refreshAuth();
    applySplitConfig();
    // The service spreads the channels over connections made for this many
    // tiles; a later login's larger "LiveNum" does not change the tiles.
    if (!flink_live_service::instance().start(&LiveWidget::onFrame, this, int(wnds().size()))) {
        qCritical("Live stream service start failed.");
        mWall->closeStreams();
        return;
    }
    // Must be set before sendStreamMasks, which hands masks to the service only while started.
    mStarted = true;
    sendStreamMasks(true);
    // stop ends the talk but keeps mTalkChn, so a restart reopens it on the same channel; if that
    // fails, the channel is forgotten.
    if (mTalkChn != -1 && !rtsp_talking::instance()->start(mTalkChn))
        mTalkChn = -1;
    if (mAudioChn.load() != -1)
        mAudioOn = true;
    startBarcodePoller();
    qDebug("Live start.");
}

void LiveWidget::stop()
{
    if (!mStarted) {
        qWarning("Already stoped.");
        return;
    }
    qDebug("Live stop.");
    flink_live_service::instance().stop();
    mAudioOn = false;
    // Read before resetFocus below, since the toolbar's buttons are put back only when the focused
    // channel is the one with sound or talk.
    const int focused = focusedChn();
    if (focused != -1 && focused == mAudioChn.load()) {
        toolBar()->audioBtn->setChecked(false);
        toolBar()->audioBtn->setToolTip(tr("播放摄像机音频"));
    }
    rtsp_talking::instance()->stop();
    if (focused != -1 && focused == mTalkChn) {
        toolBar()->talkingBtn->setChecked(false);
        toolBar()->talkingBtn->setToolTip(tr("开启语音对讲"));
    }
    mWall->closeStreams();
    mWall->resetFocus();
    stopBarcodePoller();
    mStarted = false;
}

void LiveWidget::onSplitChanged(SplitConfig layout)
{
    closeModalDialogs();
    if (layout.wnds.size() > wnds().size()) {
        qWarning("Invalid split num %d.", int(layout.wnds.size()));
        return;
    }
    // Only remembered for now; start lays it out through applySplitConfig.
    if (!mStarted) {
        qWarning("Not started.");
        mSplitConfig = layout;
        return;
    }
    if (layout == mSplitConfig)
        return;
    mSplitConfig = layout;
    applySplitConfig();
}

void LiveWidget::applySplitConfig()
{
    LUMI_ASSERT(mSplitConfig.wnds.size() <= wnds().size());
    // streamMasks lists shown channels only, so one that leaves the layout would otherwise keep
    // its old mask. With the mask at 0, wantsFrame also refuses main and sub frames while the
    // tiles change hands.
    for (int chn = 0; chn < mChnNum; ++chn)
        mLiveChannels[size_t(chn)].streamMask = 0;
    // Focus stays on its channel.
    mWall->apply(mSplitConfig, focusedChn(), mOsdVisible, 0);
    publishShownChannels();
    sendStreamMasks(true);
}

flink_stream_map LiveWidget::streamMasks() const
{
    flink_stream_map masks;
    for (const SplitCell &cell : mSplitConfig.wnds) {
        // Empty tiles carry -1 and ask for nothing.
        if (cell.chn < 0 || cell.chn >= mChnNum)
            continue;
        const live_channel &c = mLiveChannels[size_t(cell.chn)];
        uint32_t mask = tile_grid::videoStreamMask(mSplitConfig, cell);
        if (mAudioOn && cell.chn == mAudioChn)
            mask |= FLINK_MASK_AUDIO;
        if (c.smart)
            mask |= FLINK_MASK_SMART;
        // The video bits stay in the mask; this flag overrides them in wantsFrame.
        if (!c.playAuth)
            mask |= FLINK_MASK_NO_PLAY_RIGHT;
        masks[unsigned(cell.chn)] = mask;
    }
    return masks;
}

void LiveWidget::sendStreamMasks(bool newSerial)
{
    // The local masks are stored before the service gets them, so the first frames of a newly
    // requested stream are not refused by wantsFrame. The index needs no check, as streamMasks
    // holds valid channels only.
    const flink_stream_map masks = streamMasks();
    for (const auto &m : masks)
        mLiveChannels[m.first].streamMask = m.second;
    // A stopped service has nothing to hand them to; start sends them.
    if (mStarted)
        flink_live_service::instance().set_streams(masks, newSerial);
}

// user is the view that start passed to the service. A null frame or view is ignored; otherwise
// the wall routes the frame, with wantsFrame as its filter.
void LiveWidget::onFrame(const kuvo_frame_hdr *frame, unsigned chn, flink_stream_id stream,
                         void *user)
{
    if (auto *self = static_cast<LiveWidget *>(user); frame && self)
        self->mWall->route(self, &LiveWidget::wantsFrame, self->mLiveChannels.get(), frame, chn,
                           stream);
}

bool LiveWidget::wantsFrame(const live_channel &c, unsigned chn, flink_stream_id stream) const
{
    // A changed play right acts here only once sendStreamMasks has stored a new mask. Relaxed
    // loads are enough because each flag is judged on its own and guards no other data. Without
    // the right, sound and smart frames are refused along with the video.
    const uint32_t mask = c.streamMask.load(std::memory_order_relaxed);
    if (mask & FLINK_MASK_NO_PLAY_RIGHT)
        return false;
    switch (stream) {
    case FLINK_STREAM_MAIN:
    case FLINK_STREAM_SUB:
        // Only the stream the channel's tile asked for: a reused tile must not
        // get the old layout's frames.
        return (mask & (1u << stream)) != 0;
    case FLINK_STREAM_AUDIO:
        // Checked against the view's own state and not the mask, so sound stops or changes channel
        // without waiting for new masks.
        return mAudioOn.load(std::memory_order_relaxed) &&
               int(chn) == mAudioChn.load(std::memory_order_relaxed);
    case FLINK_STREAM_SMART:
        return c.smart.load(std::memory_order_relaxed);
    default:
        return false;
    }
}

// Applies the user's rights to the toolbar, the running talk and sound, and the channels. It runs
// at each start and whenever the rights change, and may be called while live is stopped.
void LiveWidget::refreshAuth()
{
    const QJsonObject rights = user_auth::get();
    mTalkAuth = boolValue(rights, "TalkAuth", false);
    toolBar()->talkingBtn->setEnabled(mTalkAuth);
    if (!mTalkAuth)
        stopTalk(true);
    const QJsonArray list = rights.value("ChnList").toArray();
    bool playChanged = false;
    // Entry i belongs to channel i; entries beyond the device's channels are ignored.
    for (int i = 0; i < list.size() && i < mChnNum; ++i) {
        const QJsonObject entry = list.at(i).toObject();
        live_channel &c = mLiveChannels[size_t(i)];
        const bool play = boolValue(entry, "PlayAuth", false);
        if (play != c.playAuth.load()) {
            c.playAuth = play;
            // Collected over the loop, so several changed channels cost one set of masks. While
            // stopped nothing is sent, because start builds the masks afresh.
            playChanged = true;
        }
        // Only the channel whose sound plays loses it.
        if (!play && i == mAudioChn.load())
            stopAudio(true);
        // A missing capture or PTZ right counts as granted, unlike a missing play or talk right.
        c.captureAuth = boolValue(entry, "CaptureAuth", true);
        c.ptzAuth = boolValue(entry, "PtzAuth", true);
    }
    if (mStarted && playChanged)
        sendStreamMasks(true);
    if (toolBar()->isVisible())
        updateToolBar(true);
}

int LiveWidget::focusedChn() const
{
    return mWall->focusedChn();
}

// Gives null for an empty tile's -1. The pointer stays good for the view's life, because the array
// is never reallocated.
live_channel *LiveWidget::channel(int chn)
{
    if (chn < 0 || chn >= mChnNum)
        return nullptr;
    return &mLiveChannels[size_t(chn)];
}
