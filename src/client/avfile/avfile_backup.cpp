/*
 * Runs an export as a small state machine driven by a periodic task. start only stores the
 * parameters and starts the task; on_task opens each channel's stream, waits until the channel
 * goes idle or an error is flagged, closes the file and steps to the next. Frames arrive through
 * rtsp_frame_callback on another thread, so the time of the last frame, the error flag and the
 * progress are atomics, and the writer is used under writer_lock.
 */
#include "avfile_backup.h"

#include "avfile_writer.h"

#include <client/common/process_end.h>
#include <client/common/system_util.h>
#include <client/common/user_config.h>
#include <client/rtsp/Kuvo_RTSPClient.h>

#include <QDebug>

#include <cstring>

namespace {

// An export channel ends after this long without an accepted frame.
constexpr uint64_t kChannelIdleSecs = 10;

constexpr uint64_t kFailedBit = uint64_t(1) << 63;

// Bit 63 is the failure mark, bits 32 to 62 the channel and the low 32 bits the percent. Channel 3
// at 45 percent packs to 0x30000002D; failed, it becomes 0x800000030000002D.
uint64_t pack_progress(int chn, int percent, bool failed)
{
    return (failed ? kFailedBit : 0) | (uint64_t(uint32_t(chn) & 0x7fffffffu) << 32) |
           uint32_t(percent);
}

} // namespace

avfile_backup::avfile_backup()
    : avfile_backup(task_pool::instance(), avfile_writer::create(avfile_writer::TYPE_MP4),
                    user_config::instance())
{}

avfile_backup::avfile_backup(task_pool *pool, avfile_writer *writer, const user_config *config)
    : m_pool(pool), m_file_writer(writer), m_config(config)
{
    m_task = m_pool->add_task([this](void *, unsigned &) { return on_task(); }, this, "backup");
    LUMI_ASSERT(m_task != NULL);
    LUMI_ASSERT(m_file_writer != NULL);
    finish_at_exit_add(this);
}

avfile_backup::~avfile_backup()
{
    // Leaves the ending hook's list first: this waits for an ending that is walking the list, and
    // afterwards none can reach this object. The writer goes last, since stop still closes it.
    finish_at_exit_remove(this);
    stop();
    m_pool->remove_task(m_task);
    avfile_writer::destroy(m_file_writer);
}

bool avfile_backup::start(const backup_param &param)
{
    // An export that ran to its end or failed still counts as started until stop, so a new start
    // passes through here too. The running export is stopped before the new parameters are
    // checked, so a refused start ends it as well.
    if (m_started) {
        qWarning("Already started.");
        stop();
    }
    if (param.chns.size() <= 0) {
        qCritical("chns.size() <= 0.\n");
        return false;
    }
    if (!(param.start < param.stop)) {
        qCritical().noquote() << "Invalid time range " + param.start.toString(Qt::ISODate) + " " +
                                     param.stop.toString(Qt::ISODate);
        return false;
    }
    qDebug("Start backup.");
    m_started = true;
    m_param = param;
    m_curr_chn_idx = -1;
    // Zero makes the idle gap look huge: with now_sec at 5000 it is 5000, above 10, so the task
    // steps the index from -1 to 0 and opens the first channel without waiting for the idle time.
    m_last_recv_secs = 0;
    clear_channel_state();
    set_progress(m_param.chns.first(), 0);
    m_error_flag = false;
    m_pool->start_task(m_task, 1000, 0);
    return true;
}

void avfile_backup::stop()
{
    if (!m_started)
        return;
    // The task stops first, or it could open the next channel after the handle is closed.
    m_pool->stop_task(m_task);
    close_handle();
    qDebug("Stop backup.");
    {
        writer_lock lock(*this);
        m_file_writer->close();
        set_file_path(std::string());
    }
    m_curr_chn_idx = -1;
    m_last_recv_secs = 0;
    clear_channel_state();
    m_error_flag = false;
    m_file_open = false;
    // A stop after a failure must not turn it into a finished export.
    if (!progress().failed)
        set_progress(m_param.chns.last(), 100);
    m_started = false;
}

avfile_backup::progress_info avfile_backup::progress() const
{
    const uint64_t packed = m_progress.load();
    return {int(uint32_t(packed >> 32) & 0x7fffffffu), int(uint32_t(packed)),
            (packed & kFailedBit) != 0};
}

void avfile_backup::set_progress(int chn, int percent, bool failed)
{
    m_progress = pack_progress(chn, percent, failed);
}

// Resets only what belongs to one channel. Progress and the error flag are left to the callers,
// which lets stop still see a failure mark.
void avfile_backup::clear_channel_state()
{
    m_bytes_written = 0;
    m_first_frame_time = 0;
    std::memset(m_audio_codec, 0, sizeof(m_audio_codec));
    std::memset(m_video_codec, 0, sizeof(m_video_codec));
    m_write_failed = false;
    m_failed_unwritten = false;
}

void avfile_backup::close_handle()
{
    if (m_rtsp_handle > 0)
        Kuvo_RTSPClient_Close(m_rtsp_handle);
    m_rtsp_handle = -1;
}

task_ret avfile_backup::on_task()
{
    // The process is ending: no next channel.
    if (m_ending)
        return TASK_STOP;
    const uint64_t now = system_util::now_sec();
    const uint64_t last = m_last_recv_secs.load();
    // The frame thread may store a newer second after now was read. With now 100 and last 101 a
    // plain unsigned subtraction would wrap and end the channel; this gives 1.
    const uint64_t d = now > last ? now - last : last - now;
    const bool error = m_error_flag.load();
    if (d <= kChannelIdleSecs && !error)
        return TASK_CONTINUE;

    qDebug() << "m_curr_chn_idx " << m_curr_chn_idx;
    qDebug("m_curr_chn_idx %d current %llu m_last_recv_secs %llu m_error_flag %d.\n",
           m_curr_chn_idx, static_cast<unsigned long long>(now),
           static_cast<unsigned long long>(last), int(error));
    close_handle();
    bool closed = false;
    {
        writer_lock lock(*this);
        // Runs before the first channel too, so close must return true with no file open, or the
        // export fails at once.
        closed = m_file_writer->close();
        // Cleared only after close returns, so an ending that gives up on a stuck writer still
        // knows which file to remove.
        set_file_path(std::string());
    }
    // A file that cannot be finished is a failed export, not a finished one.
    if (!closed) {
        qCritical("Backup channel %d: closing the file failed.",
                  m_curr_chn_idx >= 0 && m_curr_chn_idx < m_param.chns.size()
                      ? m_param.chns.at(m_curr_chn_idx)
                      : -1);
        m_error_flag = true;
    }
    ++m_curr_chn_idx;
    m_file_open = false;

    if (m_error_flag) {
        // The page must not read a failure as a finished export: the channel
        // that failed keeps the percent it reached, marked failed.
        const progress_info reached = progress();
        qWarning("Backup finish.");
        qCritical("Backup failed on channel %d at %d%%.", reached.chn, reached.percent);
        set_progress(reached.chn, reached.percent, true);
        return TASK_STOP;
    }
    if (m_curr_chn_idx >= m_param.chns.size()) {
        qWarning("Backup finish.");
        set_progress(m_param.chns.last(), 100);
        return TASK_STOP;
    }

    set_progress(m_param.chns.at(m_curr_chn_idx), 0);
    clear_channel_state();
    // Set before the open, so the new channel gets its full idle time. If the open fails, no retry
    // follows: once the gap exceeds 10 seconds, the task moves on to the next channel.
    m_last_recv_secs = now;
    const device_login_info login = device_login::get();
    const QString url = make_url(login, m_param, m_curr_chn_idx);
    qDebug().noquote() << "Backup url: " + url;
    qDebug().noquote() << "Username: " + login.UserName;
    qDebug().noquote() << "Password: ******";

    // Named arrays keep the character pointers valid for the whole open call.
    const QByteArray url8 = url.toUtf8();
    const QByteArray user8 = login.UserName.toUtf8();
    const QByteArray password8 = login.Password.toUtf8();
    const int handle = Kuvo_RTSPClient_Open_V2(
        url8.constData(), RTSP_TRANSPORT_TCP, RTSP_OPEN_REPLAY, &avfile_backup::rtsp_frame_callback,
        user8.constData(), password8.constData(), this);
    if (handle < 1) {
        qCritical("Kuvo_RTSPClient_Open_V2 failed.");
        m_rtsp_handle = -1;
    } else {
        m_rtsp_handle = handle;
        Kuvo_RTSPClient_Control(handle, RTSP_CTRL_START, 123490, nullptr, 0, nullptr, 0);
    }
    return TASK_CONTINUE;
}
