#include "avfile_backup.h"

#include "avfile_writer.h"

#include <client/common/kuvo_frame_hdr.h>
#include <client/common/system_util.h>
#include <client/common/user_config.h>
#include <client/rtsp/Kuvo_RTSPClient.h>

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// The data callback's kind of an RtspEvent record.
constexpr int kKindEvent = 0;

// A file is split at the next key frame once this much went into it.
constexpr uint64_t kMaxFileBytes = 0x30000000;

// Header bytes 24..31: picture size or audio format, codec and logo mark.
constexpr int kCodecBytesOffset = 24;
constexpr int kAudioCodecBytes = 5;
constexpr int kVideoCodecBytes = 8;
constexpr int kCodecIdOffset = 28 - kCodecBytesOffset;

bool accepted_frame_type(uint32_t type)
{
    static const uint32_t kTypes[] = {1, 8, 9, 18, 19, 24, 25, 161, 162, 168};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

const uint8_t *codec_bytes(const kuvo_frame_hdr *frame)
{
    return reinterpret_cast<const uint8_t *>(frame) + kCodecBytesOffset;
}

} // namespace

int avfile_backup::rtsp_frame_callback(int, int kind, int, void *data, int len, void *context)
{
    auto *self = static_cast<avfile_backup *>(context);
    if (!self || !data)
        return 0;
    if (kind == kKindEvent && len == int(sizeof(RtspEvent))) {
        self->on_event(data);
        return 0;
    }
    // The header is read only once the buffer is known to hold one.
    if (len < int(KUVO_FRAME_HDR_SIZE)) {
        qCritical("start_code %#x frame_len %d buf_size %d.", 0u, 0, len);
        return 0;
    }
    const auto *frame = static_cast<const kuvo_frame_hdr *>(data);
    if (uint64_t(len) != uint64_t(frame->frame_len) + KUVO_FRAME_HDR_SIZE ||
        frame->start_code != KUVO_FRAME_STARTCODE) {
        qCritical("start_code %#x frame_len %d buf_size %d.", frame->start_code,
                  int(frame->frame_len), len);
        return 0;
    }
    writer_lock lock(*self);
    // Frames that come while the process ends are not written.
    if (!self->m_ending)
        self->on_frame(frame);
    return 0;
}

void avfile_backup::on_event(const void *data)
{
    RtspEvent event;
    std::memcpy(&event, data, sizeof(event));
    const int chn = m_curr_chn_idx >= 0 && m_curr_chn_idx < m_param.chns.size()
                        ? m_param.chns.at(m_curr_chn_idx)
                        : -1;
    // A channel cut short shows here only: the export moves on 10 s later.
    if (event.code == RTSP_EVENT_ENDED)
        qWarning("Backup channel %d: RTSP session ended, reason %d.", chn, event.value);
    else if (event.code == RTSP_EVENT_ERROR)
        qWarning("Backup channel %d: RTSP error, reason %d.", chn, event.value);
}

bool avfile_backup::codec_params_changed(uint8_t *recorded, const kuvo_frame_hdr *frame, int count)
{
    if (std::memcmp(recorded, codec_bytes(frame), size_t(count)) == 0)
        return false;
    std::memcpy(recorded, codec_bytes(frame), size_t(count));
    return true;
}

void avfile_backup::on_frame(const kuvo_frame_hdr *frame)
{
    if (m_error_flag || m_curr_chn_idx < 0 || m_curr_chn_idx >= m_param.chns.size())
        return;
    if (!accepted_frame_type(frame->frame_type)) {
        qWarning("Invalid frame type %d.", int(frame->frame_type));
        return;
    }
    if (kuvo_is_logo_frame(frame)) {
        qWarning("Drop logo frame.");
        return;
    }

    if (frame->frame_type == KUVO_FRAME_AUDIO) {
        codec_params_changed(m_audio_codec, frame, kAudioCodecBytes);
    } else if (kuvo_is_key_frame(frame->frame_type) &&
               (frame->codec_id != m_video_codec[kCodecIdOffset] ||
                m_bytes_written > kMaxFileBytes || m_write_failed)) {
        start_file(frame);
        if (m_error_flag)
            return;
    }

    if (m_file_open) {
        if (m_file_writer->write_frame(frame)) {
            m_bytes_written += uint64_t(frame->frame_len) + KUVO_FRAME_HDR_SIZE;
            m_failed_unwritten = false;
        } else if (m_file_writer->io_failed()) {
            // A refused frame leaves the file whole and is only lost; a file
            // that cannot be written any more is finished here, and the next
            // key frame starts another. When that one takes nothing either
            // (a full disk), or the file cannot be finished, the export fails
            // as for a folder that cannot be made.
            qCritical("Write failed.");
            const bool finished = m_file_writer->close();
            set_file_path(std::string());
            m_file_open = false;
            m_write_failed = true;
            if (!finished || m_failed_unwritten) {
                qCritical("Backup channel %d: the file cannot be written, export stopped.",
                          m_param.chns.at(m_curr_chn_idx));
                m_error_flag = true;
            }
            m_failed_unwritten = true;
        }
    }

    update_progress(frame);
    m_last_recv_secs = system_util::now_sec();
}

void avfile_backup::start_file(const kuvo_frame_hdr *frame)
{
    std::memcpy(m_video_codec, codec_bytes(frame), kVideoCodecBytes);
    m_bytes_written = 0;
    m_write_failed = false;
    const bool closed = m_file_writer->close();
    set_file_path(std::string());
    if (!closed) {
        // The file before could not be finished: it is lost, and so is the export.
        qCritical("Backup channel %d: closing the file failed.", m_param.chns.at(m_curr_chn_idx));
        m_file_open = false;
        m_error_flag = true;
        return;
    }
    const QString path = make_file_path(m_config->backup_path(), m_param.chns.at(m_curr_chn_idx),
                                        m_param.start, m_param.stop, QTime::currentTime());
    m_file_open = false;
    if (path.isEmpty() || !m_file_writer->open(path.toUtf8().constData())) {
        m_error_flag = true;
        qCritical().noquote() << "open file " + path + " failed.";
        return;
    }
    m_file_open = true;
    set_file_path(path.toStdString());
}

void avfile_backup::update_progress(const kuvo_frame_hdr *frame)
{
    if (m_first_frame_time == 0)
        m_first_frame_time = frame->time_sec;
    const int64_t range = m_param.start.secsTo(m_param.stop);
    if (range <= 0)
        return;
    const int64_t done = int64_t(frame->time_sec) - int64_t(m_first_frame_time);
    const int64_t percent = std::min<int64_t>(std::max<int64_t>(done * 100 / range, 0), 99);
    set_progress(m_param.chns.at(m_curr_chn_idx), int(percent));
}
