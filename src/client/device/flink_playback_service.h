#pragma once

#include "flink_client.h"

#include <QDateTime>

struct flink_playback_query
{
    QDateTime start;
    QDateTime end;
    int trig_type = 0;
};

// The recorded streams of the playback view, on one connection. Used from
// the GUI thread only.
class flink_playback_service
{
public:
    static flink_playback_service &instance();

    void set_frame_callback(const flink_frame_callback &callback, void *user_data);
    // Told on a scheduler worker when a lost connection interrupts the
    // replay, when it resumes and when the device refuses to resume it;
    // kept for the next start.
    void set_replay_callback(const flink_replay_callback &callback, void *user_data);
    bool start(const flink_playback_query &query, const flink_stream_map &map);
    void stop();
    void seek(qint64 time, const flink_stream_map &map);
    void set_streams(const flink_stream_map &map);
    void pause(bool pause);
    void step();
    void set_speed(int speed);
    void set_direction(int direction);
    int progress();

    flink_client *client() const { return m_client; }

private:
    flink_playback_service() = default;
    bool check_started() const;

    flink_client *m_client = nullptr;
    flink_frame_callback m_frame_cb;
    void *m_user_data = nullptr;
    flink_replay_callback m_replay_cb;
    void *m_replay_user = nullptr;
    qint64 m_seek_time = 0;
};
