/*
 * Turns the page's JSON commands into calls on the one playback service of the process and keeps
 * the view's own record of the replay. A successful query read in start() claims gReplayOwner,
 * then lays out the tiles, installs the callbacks and starts the service; stop() undoes all of
 * this and gives the ownership back. Steering calls pass when this view owns the replay or nobody
 * does, and are ignored while another view owns it. Replay states come back through a queued call,
 * so they are handled from the event loop.
 */
#include "PlaybackWidget.h"

#include "TileWall.h"
#include "VideoWnd.h"
#include "playback_start_data.h"

#include <client/common/device_login.h>
#include <client/common/module_command.h>
#include <client/common/process_end.h>
#include <client/common/split_nums.h>
#include <client/device/flink_playback_service.h>

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

// The view whose replay the process-wide playback service runs; GUI thread.
PlaybackWidget *gReplayOwner = nullptr;

// Serves both descriptors below; type is what later tells the two kinds of view apart. The widget
// and the returned module are one object, so deleting either ends both.
PluginModule *createPlaybackModule(int type, QWidget **widget)
{
    auto *view = new PlaybackWidget(type, nullptr);
    *widget = view;
    return view;
}

// Tiles for the larger of the live count and the layout a full query needs.
int tileCount(const device_login_info &login)
{
    // A negative live count is taken as 0. The result is also the upper limit for later split
    // changes.
    return std::max(std::max(0, login.LiveNum), fitSplitNum(login.PlaybackNum));
}

} // namespace

const module_descriptor kPlaybackModule = {MODULE_PLAYBACK, &createPlaybackModule};
const module_descriptor kPlaybackPlainModule = {MODULE_PLAYBACK_PLAIN, &createPlaybackModule};

// The channel count is clamped because a negative one would become a huge size in the array
// allocation below.
PlaybackWidget::PlaybackWidget(int module, QWidget *parent)
    : Widget(parent), mModule(module), mChnNum(std::max(0, device_login::get().ChnNum))
{
    setObjectName("PlaybackWidget");
    // Qt needs the type registered to carry a SplitConfig through a queued connection.
    qRegisterMetaType<SplitConfig>("SplitConfig");
    const device_login_info login = device_login::get();

    // Fixed for the module's life.
    mWall.reset(new TileWall(
        this, tileCount(login), mChnNum, [this](int chn) -> tile_channel * { return channel(chn); },
        false));
    mWall->connectView(this);

    mPlaybackChannels.reset(new playback_channel[size_t(mChnNum)]);
}

PlaybackWidget::~PlaybackWidget()
{
    // A logout deletes the module while its replay may still run: no frame
    // may reach it afterwards.
    stop();
}

// False also when nobody owns the replay. That is why the steering methods test gReplayOwner for
// null first instead of relying on this alone.
bool PlaybackWidget::ownsReplay() const
{
    return gReplayOwner == this;
}

QJsonObject PlaybackWidget::handleRequest(const QJsonObject &request)
{
    const int module = request.value("Module").toInt(MODULE_UNKNOW);
    LUMI_ASSERT(module == mModule);
    using Row = module_command_row<PlaybackWidget>;
    static const Row kCommands[] = {
        {CMD_START, [](PlaybackWidget &w, const QJsonObject &data,
                       QJsonObject &reply) { reply.insert("Result", w.start(data) ? 0 : -1); }},
        {CMD_STOP, [](PlaybackWidget &w, const QJsonObject &, QJsonObject &) { w.stop(); }},
        {CMD_SET_SPLIT_NUM, [](PlaybackWidget &w, const QJsonObject &data,
                               QJsonObject &) { w.setSplitNum(data.value("SplitNum").toInt(1)); }},
        {CMD_NEXT_PAGE,
         [](PlaybackWidget &w, const QJsonObject &, QJsonObject &) { w.nextPage(); }},
        {CMD_PREV_PAGE,
         [](PlaybackWidget &w, const QJsonObject &, QJsonObject &) { w.prevPage(); }},
        {CMD_SEEK, [](PlaybackWidget &w, const QJsonObject &data,
                      QJsonObject &) { w.seek(data.value("SeekTime").toVariant().toLongLong()); }},
        {CMD_PAUSE,
         [](PlaybackWidget &w, const QJsonObject &data, QJsonObject &) {
             // Only a JSON true pauses. A number such as 1, a string or a missing field counts as
             // false and asks to resume.
             const QJsonValue v = data.value("Pause");
             w.setPause(v.isBool() && v.toBool());
         }},
        {CMD_STEP, [](PlaybackWidget &w, const QJsonObject &, QJsonObject &) { w.step(); }},
        {CMD_SET_SPEED, [](PlaybackWidget &w, const QJsonObject &data,
                           QJsonObject &) { w.setSpeed(data.value("Speed").toInt(0)); }},
        {CMD_SET_DIRECTION,
         [](PlaybackWidget &w, const QJsonObject &data, QJsonObject &) {
             w.setDirection(data.value("Direction").toInt(0));
         }},
        {CMD_GET_PROGRESS,
         [](PlaybackWidget &w, const QJsonObject &, QJsonObject &reply) {
             reply.insert("Data", QJsonObject{{"PlayTime", w.playTime()}});
         }},
    };
    const int command = moduleCommand(request);
    const Row *row = module_command_table<PlaybackWidget>(kCommands).find(command);
    if (!row) {
        qCritical("Unknow cmd %d.", command);
        return QJsonObject();
    }
    // The reply starts as a copy of the request with Result 0 and empty Data, and a handler
    // overwrites only what differs. Of the commands here, only start reports a failure; the others
    // answer 0 even when their call was ignored.
    QJsonObject reply = request;
    reply.insert("Result", 0);
    reply.insert("Data", QJsonObject());
    row->handle(*this, request.value("Data").toObject(), reply);
    return reply;
}

bool PlaybackWidget::start(const QJsonObject &data)
{
    // Refuses a second start of this view as well as a start while the other view's replay runs;
    // stop() must come first.
    if (mStarted || (gReplayOwner && gReplayOwner != this)) {
        qCritical("Already started.");
        return false;
    }
    const device_login_info login = device_login::get();
    playback_start_data query;
    // Read before any member changes, so a bad query leaves the view and the service untouched.
    if (!query.read(data, mChnNum, login.PlaybackNum)) {
        qCritical().noquote() << "Invalid quiry info:\n" +
                                     QString::fromUtf8(QJsonDocument(data).toJson());
        return false;
    }
    // Owned from here, so that the first seek reaches the service.
    gReplayOwner = this;
    // No channel is laid out at this point, so this seek carries an empty stream map; the real
    // masks go with service.start() below.
    seek(query.seekTime);
    mStarted = true;
    mPaused = false;
    mSpeed = 0;
    mPlayTime = 0;
    mReplayState = FLINK_REPLAY_PLAYING;
    mChannels = query.channels;
    mSplitNum = fitSplitNum(int(mChannels.size()));
    mPageStart = 0;
    mSingleOffset = 0;
    mLastSplitNum = 1;
    mFocusedChn = -1;
    // Must come before service.start(), because streamMasks() reads the layout applied here.
    applySplitConfig(buildSplitConfig(pageChannels()));

    flink_playback_service &service = flink_playback_service::instance();
    // Installed before the start, so the first frames and states already find their way to this
    // view.
    service.set_frame_callback(&PlaybackWidget::onFrame, this);
    service.set_replay_callback(&PlaybackWidget::replayStateCallback, this);
    // Ownership, layout and callbacks are in place by now, so a failure goes through the full
    // stop() to take them back.
    if (!service.start(query.query, streamMasks())) {
        qCritical("Playback service start failed.");
        stop();
        return false;
    }
    qDebug("Playback start.");
    return true;
}

// May be called in any state. A view that does not own the replay resets only its own tiles and
// fields, and the other view's replay goes on.
void PlaybackWidget::stop()
{
    qDebug("Playback stop.");
    if (ownsReplay()) {
        flink_playback_service &service = flink_playback_service::instance();
        if (service.client())
            service.stop();
        // The callbacks hold a raw pointer to this view, so they are cleared before ownership is
        // dropped.
        service.set_frame_callback(nullptr, nullptr);
        service.set_replay_callback(nullptr, nullptr);
        gReplayOwner = nullptr;
    }
    mWall->closeStreams();
    mWall->resetFocus();
    mSplitConfig = SplitConfig();
    mStarted = false;
    mPaused = false;
    mSpeed = 0;
    mChannels.clear();
    mSplitNum = 0;
    mPageStart = 0;
    mSingleOffset = 0;
    mLastSplitNum = 1;
    mFocusedChn = -1;
    mPlayTime = 0;
    mReplayState = FLINK_REPLAY_PLAYING;
}

// Posting the state lets onReplayState() call stop() from the event loop, not from inside the
// service's own callback.
void PlaybackWidget::replayStateCallback(flink_replay_state state, void *user)
{
    auto *self = static_cast<PlaybackWidget *>(user);
    if (!self)
        return;
    // Stop deletes the connection, which ends its callbacks, before the view
    // goes; the pointer guards the queued call in between.
    QPointer<PlaybackWidget> guard(self);
    QMetaObject::invokeMethod(
        self,
        [guard, state] {
            if (guard)
                guard->onReplayState(state);
        },
        Qt::QueuedConnection);
}

void PlaybackWidget::onReplayState(int state)
{
    // A state queued before stop() can be delivered after it; it is dropped here.
    if (!ownsReplay() || !mStarted)
        return;
    // Stored before the switch because playTime() holds its position while this is not
    // FLINK_REPLAY_PLAYING. On failure, stop() sets it back.
    mReplayState = state;
    switch (state) {
    case FLINK_REPLAY_INTERRUPTED:
        qWarning("Playback interrupted, resuming.");
        break;
    case FLINK_REPLAY_PLAYING:
        qDebug("Playback resumed.");
        break;
    case FLINK_REPLAY_FAILED:
        // The device will not go on with this query: end it visibly rather
        // than leave frozen pictures.
        qCritical("Playback could not be resumed, stopped.");
        stop();
        break;
    default:
        break;
    }
}

void PlaybackWidget::seek(qint64 time)
{
    if (gReplayOwner && !ownsReplay())
        return;
    flink_playback_service::instance().seek(time, streamMasks());
    // The plain view resumes after a seek, while the other one stays paused at the new position.
    if (mModule != MODULE_PLAYBACK && mPaused) {
        mPaused = false;
        flink_playback_service::instance().pause(false);
    }
}

void PlaybackWidget::setPause(bool pause)
{
    if (pause == mPaused) {
        qWarning("Pause status no change %d.", int(pause));
        return;
    }
    if (gReplayOwner && !ownsReplay())
        return;
    mPaused = pause;
    flink_playback_service::instance().pause(pause);
}

void PlaybackWidget::step()
{
    if (gReplayOwner && !ownsReplay())
        return;
    flink_playback_service &service = flink_playback_service::instance();
    // Stepping a running replay pauses it first. mPaused has to follow, or a later setPause(false)
    // would be rejected as no change.
    if (!mPaused) {
        mPaused = true;
        service.pause(true);
    }
    service.step();
}

void PlaybackWidget::setSpeed(int speed)
{
    if (gReplayOwner && !ownsReplay())
        return;
    flink_playback_service::instance().set_speed(speed);
    // Kept so that applySplitConfig() can hand the same speed to the tiles of a later layout.
    mSpeed = speed;
    for (VideoWnd *wnd : wnds())
        wnd->setPlaySpeed(speed);
}

void PlaybackWidget::setDirection(int direction)
{
    if (gReplayOwner && !ownsReplay())
        return;
    flink_playback_service::instance().set_direction(direction);
}

// With no owner the service's progress is passed on as it is, and while another view owns the
// replay the answer is 0. For the owner, if 3600 was reached and the connection breaks, a progress
// of 0 or 5 still gives 3600; once playing again, 3601 gives 3601.
int PlaybackWidget::playTime()
{
    if (!ownsReplay()) {
        if (!gReplayOwner)
            return flink_playback_service::instance().progress();
        return 0;
    }
    const int position = flink_playback_service::instance().progress();
    // A resumed connection answers from scratch until it is back at the
    // position reached; the page keeps seeing that position meanwhile.
    if (mReplayState == FLINK_REPLAY_PLAYING && position != 0)
        mPlayTime = position;
    return mPlayTime;
}
