#pragma once

// Exports recordings of a list of channels and one time range into MP4
// files: one channel after the other from the recorder's combined recording
// stream over RTSP, written through an avfile_writer below the backup folder.
//
// Threads: start, stop and progress run on the GUI thread, the task body on
// a scheduler worker, rtsp_frame_callback on the RTSP client thread of the
// channel's connection. The task body closes the channel's RTSP handle
// (which ends that thread and its callbacks) before it touches the writer,
// and stop first stops the task, then closes the handle, then the writer.

#include "backup_param.h"

#include <client/common/device_login.h>
#include <client/common/task_pool.h>

#include <QString>
#include <QTime>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class avfile_writer;
class user_config;
struct kuvo_frame_hdr;

class avfile_backup
{
public:
    // While running: the channel and its percent. A finished export: its
    // last channel and 100. A failed one: failed set, with the channel that
    // failed and the percent it had reached.
    struct progress_info
    {
        int chn = 0;
        int percent = 0;
        bool failed = false;
    };

    avfile_backup();
    // For tests: a pool, a writer (owned from then on) and settings of their own.
    avfile_backup(task_pool *pool, avfile_writer *writer, const user_config *config);
    ~avfile_backup();
    avfile_backup(const avfile_backup &) = delete;
    avfile_backup &operator=(const avfile_backup &) = delete;

    bool start(const backup_param &param);
    void stop();
    progress_info progress() const;

    // The process is ending (quit, a signal, idle, the browser or the display
    // gone): no more frames are written, and the file being written is
    // finished (its index written, so it plays) or, when the writer stays
    // busy for wait_ms, removed. Any thread; runs through the process's
    // ending hooks for every export.
    void finish_at_exit(int wait_ms);

    // The RtspDataCallback given to the open; context is the avfile_backup.
    static int rtsp_frame_callback(int handle, int kind, int info, void *data, int len,
                                   void *context);

    // The recording URL of param.chns[idx].
    static QString make_url(const device_login_info &login, const backup_param &param, int idx);
    // The next file of channel chn below backup_dir, made at the local time
    // now. An existing file is never replaced: the name gets a number. Its
    // folder is created; empty when no free name is left.
    static QString make_file_path(const QString &backup_dir, int chn, const QDateTime &start,
                                  const QDateTime &stop, const QTime &now);

private:
    task_ret on_task();
    void on_frame(const kuvo_frame_hdr *frame);
    void on_event(const void *data);
    // Records header bytes 24..24+count of frame when they differ from
    // recorded; true then.
    static bool codec_params_changed(uint8_t *recorded, const kuvo_frame_hdr *frame, int count);
    void start_file(const kuvo_frame_hdr *frame);
    void update_progress(const kuvo_frame_hdr *frame);
    void set_progress(int chn, int percent, bool failed = false);
    void clear_channel_state();
    void close_handle();
    // Keeps the writer to one thread at a time: the frame thread, the task,
    // stop and the process's ending.
    class writer_lock
    {
    public:
        explicit writer_lock(avfile_backup &b) : m_b(b)
        {
            m_b.m_writer_mutex.lock();
            m_b.m_writer_owner = std::this_thread::get_id();
        }
        ~writer_lock()
        {
            m_b.m_writer_owner = std::thread::id();
            m_b.m_writer_mutex.unlock();
        }
        writer_lock(const writer_lock &) = delete;
        writer_lock &operator=(const writer_lock &) = delete;

    private:
        avfile_backup &m_b;
    };
    void set_file_path(const std::string &path);
    // The exports the process's ending finishes.
    static void finish_at_exit_add(avfile_backup *backup);
    static void finish_at_exit_remove(avfile_backup *backup);

    int m_curr_chn_idx = -1;
    backup_param m_param;
    bool m_started = false;
    // Read by the task, written by the frame thread.
    std::atomic<uint64_t> m_last_recv_secs{0};
    int m_rtsp_handle = -1;
    uint64_t m_bytes_written = 0;
    uint32_t m_first_frame_time = 0;
    uint8_t m_audio_codec[8] = {};
    uint8_t m_video_codec[8] = {};
    // Channel, percent and the failure mark in one word, so a reader never
    // gets a channel with another channel's percent.
    std::atomic<uint64_t> m_progress{0};
    std::atomic<bool> m_error_flag{false};
    bool m_file_open = false;
    bool m_write_failed = false;
    bool m_failed_unwritten = false; // a write failed and nothing was written since
    task_pool *m_pool = nullptr;
    task_handle m_task = nullptr;
    avfile_writer *m_file_writer = nullptr;
    const user_config *m_config = nullptr;

    std::timed_mutex m_writer_mutex;
    std::atomic<std::thread::id> m_writer_owner{};
    std::atomic<bool> m_ending{false};
    // The file being written, for an ending that cannot wait for the writer.
    std::mutex m_path_mutex;
    std::string m_file_path;
};
