/*
 * Runs one playback session at a time: start() makes a TCP or UDP client, gives it the callbacks
 * and posts the opening requests, and the later controls post theirs to the same client. Callbacks
 * are handed over only in start(), so they have to be set before it. Without a client the controls
 * log and do nothing, except seek(), which keeps its time for the next start. stop() deletes the
 * client, and only then can start() succeed again.
 */
#include "flink_playback_service.h"

#include "flink_message.h"
#include "flink_tcp_client.h"
#include "flink_trans_protocol.h"
#include "flink_udp_client.h"

namespace {

// Fixed-width digits without separators: 5 March 2024, 07:08:09 becomes 20240305070809. The fields
// are taken as the value holds them, with no time zone conversion.
QString device_time(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), c.hour(),
                             c.minute(), c.second());
}

} // namespace

flink_playback_service &flink_playback_service::instance()
{
    // Never deleted, so no destructor runs at exit while other static objects may still use it.
    static flink_playback_service *service = new flink_playback_service;
    return *service;
}

bool flink_playback_service::check_started() const
{
    if (!m_client)
        qCritical("Not started.");
    return m_client != nullptr;
}

void flink_playback_service::set_frame_callback(const flink_frame_callback &callback,
                                                void *user_data)
{
    m_frame_cb = callback;
    m_user_data = user_data;
}

void flink_playback_service::set_replay_callback(const flink_replay_callback &callback,
                                                 void *user_data)
{
    m_replay_cb = callback;
    m_replay_user = user_data;
}

bool flink_playback_service::start(const flink_playback_query &query, const flink_stream_map &map)
{
    if (m_client) {
        qCritical("Already started.");
        return false;
    }
    if (flink_trans_protocol() == flink_client::TRANS_TCP)
        m_client = new (std::nothrow) flink_tcp_client(flink_client::STREAM_MODE_PLAYBACK);
    else
        m_client = new (std::nothrow) flink_udp_client(flink_client::STREAM_MODE_PLAYBACK);
    if (!m_client) {
        qCritical("New client failed.");
        return false;
    }
    if (m_frame_cb) {
        // The client that calls the callback outlives each call.
        flink_client *client = m_client;
        // A copy, so a later set_frame_callback() changes the member but not what this session's
        // lambda calls.
        const flink_frame_callback view = m_frame_cb;
        m_client->set_frame_callback(
            [client, view](const kuvo_frame_hdr *frame, unsigned channel, flink_stream_id stream,
                           void *user) {
                // Only main and sub frames set the shown time. A null frame still goes to the
                // view, so its time must not be read here.
                if (frame && (stream == FLINK_STREAM_MAIN || stream == FLINK_STREAM_SUB))
                    client->note_shown_time(frame->time_sec);
                view(frame, channel, stream, user);
            },
            m_user_data);
    } else {
        m_client->set_frame_callback(nullptr, m_user_data);
    }
    m_client->set_replay_callback(m_replay_cb, m_replay_user);
    // A seek made before the start goes out ahead of the playback request, with an empty stream
    // map. 0 stands for no seek waiting.
    if (m_seek_time != 0) {
        flink_request seek(FLINK_CMD_SEEK, flink_stream_map(), true);
        seek.data.insert("SeekTime", m_seek_time);
        m_client->post_request(seek);
    }
    flink_request playback(FLINK_CMD_PLAYBACK, map, true);
    playback.data.insert("StartTime", device_time(query.start));
    playback.data.insert("EndTime", device_time(query.end));
    playback.data.insert("TrigType", query.trig_type);
    m_client->post_request(playback);
    return true;
}

void flink_playback_service::stop()
{
    if (!check_started())
        return;
    m_client->post_request(flink_request(FLINK_CMD_STOP));
    // Otherwise the next start would post this session's early seek again.
    m_seek_time = 0;
    delete m_client;
    m_client = nullptr;
}

void flink_playback_service::seek(qint64 time, const flink_stream_map &map)
{
    // Only the latest time is kept. The map is not, since start() brings its own.
    if (!m_client) {
        m_seek_time = time;
        return;
    }
    flink_request request(FLINK_CMD_SEEK, map, true);
    request.data.insert("SeekTime", time);
    m_client->post_request(request);
}

void flink_playback_service::set_streams(const flink_stream_map &map)
{
    if (check_started())
        m_client->post_request(flink_request(FLINK_CMD_SET_STREAMS, map, true));
}

void flink_playback_service::pause(bool pause)
{
    if (!check_started())
        return;
    flink_request request(FLINK_CMD_PAUSE);
    request.data.insert("Pause", pause);
    m_client->post_request(request);
}

void flink_playback_service::step()
{
    if (check_started())
        m_client->post_request(flink_request(FLINK_CMD_STEP));
}

void flink_playback_service::set_speed(int speed)
{
    if (!check_started())
        return;
    flink_request request(FLINK_CMD_SPEED);
    request.data.insert("Speed", speed);
    m_client->post_request(request);
}

void flink_playback_service::set_direction(int direction)
{
    if (!check_started())
        return;
    flink_request request(FLINK_CMD_DIRECTION);
    request.data.insert("Direction", direction);
    m_client->post_request(request);
}

int flink_playback_service::progress()
{
    if (!check_started())
        return 0;
    // play_time() is read right after the post, with no wait here for the reply. A result of 0 can
    // also mean that nothing is started.
    m_client->post_request(flink_request(FLINK_CMD_PROGRESS));
    return m_client->play_time();
}
