/*
 * Serves one client connection: it cuts the incoming bytes into JSON messages, carries out the
 * commands and sends media frames split into packets. Commands only change state such as the
 * channel map, position, speed and pause flag; a 20 ms timer reads that state and sends what has
 * become due. Live sessions are paced by the clock since a stream was switched on, playback
 * sessions (stream mode 2) by a position moving through the requested time range. No frame goes
 * out before a login has succeeded. Each frame takes the same path of building, optional
 * journaling, fragmenting and sending, and most of the configured faults are worked in along it.
 */
#include "recorder_session.h"

#include "recorder_server.h"
#include "recorder_smart.h"

#include <client/common/kuvo_frame_hdr.h>
#include <client/device/flink_message.h>
#include <client/device/flink_stream_header.h>
#include <client/device/flink_types.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>
#include <cstring>

namespace {

// Half the shortest frame period, so a frame goes out at most about one tick late.
constexpr int kTickMs = 20;
constexpr qint64 kVideoPeriod = 40; // 25 frames/s
constexpr qint64 kAudioPeriod = 40; // 320 samples at 8 kHz
constexpr qint64 kSmartPeriod = 200;
constexpr qint64 kKeyPeriod = 1000; // a key frame every 25 frames
constexpr uint32_t kAudioBlock = 320;
constexpr int kMaxFramesPerTick = 10;
constexpr qint64 kMaxQueuedBytes = 4 << 20;

qint64 period_of(unsigned stream)
{
    return stream == FLINK_STREAM_SMART   ? kSmartPeriod
           : stream == FLINK_STREAM_AUDIO ? kAudioPeriod
                                          : kVideoPeriod;
}

// The digits are taken as UTC whatever the machine's zone: setTimeSpec relabels the parsed time
// without converting it. "19700101000001" gives 1000. Text that does not parse gives 0, so a
// playback request with both times unreadable fails the range check.
qint64 parse_device_time(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, "yyyyMMddHHmmss");
    t.setTimeSpec(Qt::UTC);
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

} // namespace

recorder_session::recorder_session(recorder_server *server, QTcpSocket *socket, int id)
    : QObject(server), m_server(server), m_socket(socket), m_id(id)
{
    // The socket becomes the session's child and is deleted with it; the session itself is a child
    // of the server, which is how the server finds its open sessions.
    m_socket->setParent(this);
    m_clock.start();
    connect(m_socket, &QTcpSocket::readyRead, this, &recorder_session::on_ready_read);
    connect(m_socket, &QTcpSocket::disconnected, this, &recorder_session::close_session);
    m_tick = new QTimer(this);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &recorder_session::on_tick);
    m_tick->start(kTickMs);
}

recorder_session::~recorder_session() = default;

void recorder_session::close_session()
{
    if (m_closed)
        return;
    // Set before abort(), which can emit disconnected and so call this method again; the flag
    // keeps the CLOSED event to one per session. Deletion is deferred because the call may come
    // from the socket's own signal or from inside on_ready_read().
    m_closed = true;
    m_tick->stop();
    recorder_event e;
    e.kind = recorder_event::CLOSED;
    e.session = m_id;
    m_server->add_event(e);
    m_socket->abort();
    deleteLater();
}

// In "mixed", channel 0 is H.264 and channel 1 is H.265. A codec name other than "h265" or "mixed"
// gives H.264 on every channel.
bool recorder_session::hevc_for(unsigned channel) const
{
    const QString &codec = m_server->options().codec;
    return codec == "h265" || (codec == "mixed" && (channel % 2) == 1);
}

// TCP keeps no message borders, so bytes collect in m_in until a header and its whole body are
// there; one read may hold several messages or part of one. A bad header ends the session, since
// the next message's start can't be found after it. Bad JSON costs just that message, because its
// length was still known.
void recorder_session::on_ready_read()
{
    m_in.append(m_socket->readAll());
    while (!m_closed && m_in.size() >= int(FLINK_MESSAGE_HDR_SIZE)) {
        const uint32_t start = flink_read_u32(m_in.constData());
        const uint32_t length = flink_read_u32(m_in.constData() + 4);
        if (start != FLINK_MESSAGE_START_CODE || length == 0 || length > FLINK_MESSAGE_MAX_LEN) {
            qWarning("Session %d: bad message header, closing.", m_id);
            close_session();
            return;
        }
        if (m_in.size() < int(FLINK_MESSAGE_HDR_SIZE + length))
            return;
        QByteArray text = m_in.mid(int(FLINK_MESSAGE_HDR_SIZE), int(length));
        m_in.remove(0, int(FLINK_MESSAGE_HDR_SIZE + length));
        const int nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (!doc.isObject()) {
            qWarning("Session %d: message is not a JSON object.", m_id);
            continue;
        }
        handle_message(doc.object());
    }
}

void recorder_session::reply(int command, int message_id, int result, const QJsonObject &data)
{
    // Tested here as well as in handle_message() because a delayed progress reply runs from a
    // timer, when the session may have closed or gone silent in the meantime.
    if (m_silent || m_closed)
        return;
    QJsonObject o{{"Command", command}, {"Result", result}, {"Data", data}};
    if (m_server->options().echo_message_id)
        o.insert("MessageId", message_id);
    m_socket->write(flink_build_message(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void recorder_session::send_login_reply(int message_id)
{
    const recorder_options &opt = m_server->options();
    const bool refuse = opt.has(recorder_fault::refuse_login);
    QJsonObject o{{"Command", int(FLINK_CMD_LOGIN)},
                  {"MessageId", message_id},
                  {"Result", refuse ? -1 : 0},
                  {"UserToken", qint64(m_token)},
                  {"Data", QJsonObject()}};
    if (!opt.echo_message_id)
        o.remove("MessageId");
    // The length field also counts the closing NUL. Padding to one byte below
    // FLINK_MESSAGE_MAX_LEN therefore gives a message of exactly the limit, and padding to the
    // limit gives one byte too many.
    QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Padding with blanks keeps the text valid JSON at any length.
    if (opt.has(recorder_fault::msg_32768))
        json.append(QByteArray(int(FLINK_MESSAGE_MAX_LEN) - 1 - json.size(), ' '));
    else if (opt.has(recorder_fault::msg_32769))
        json.append(QByteArray(int(FLINK_MESSAGE_MAX_LEN) - json.size(), ' '));
    QByteArray message = flink_build_message(json);
    // The byte is replaced, not removed, so the length field still fits and the client can find
    // the end of the message; only the terminator is wrong.
    if (opt.has(recorder_fault::no_nul))
        message[message.size() - 1] = ' ';
    m_socket->write(message);
    if (opt.has(recorder_fault::bad_start_code))
        m_socket->write("ABCDEFGH", 8);
}

void recorder_session::handle_message(const QJsonObject &message)
{
    const int command = message.value("Command").toInt(-1);
    const int id = message.value("MessageId").toInt();
    const QJsonObject data = message.value("Data").toObject();
    recorder_event e;
    e.kind = recorder_event::MESSAGE;
    e.session = m_id;
    e.command = command;
    e.message = message;
    // Recorded before the silence test, so the journal also shows requests that a silent session
    // leaves unanswered.
    m_server->add_event(e);
    if (m_silent)
        return;
    const recorder_options &opt = m_server->options();

    // Until a login has succeeded, any other command is refused with -1. A refused login leaves
    // the flag as it was.
    if (command != FLINK_CMD_LOGIN && !m_logged_in) {
        reply(command, id, -1);
        return;
    }
    switch (command) {
    case FLINK_CMD_LOGIN: {
        m_stream_mode = data.value("StreamMode").toInt(1);
        m_trans_protocol = data.value("TransProtocol").toInt(1);
        m_token = m_server->new_token();
        send_login_reply(id);
        if (opt.has(recorder_fault::refuse_login))
            return;
        m_logged_in = true;
        if (m_trans_protocol == 0 && !m_udp)
            m_udp = new QUdpSocket(this);
        // Set after the login reply has been written. From here on requests are journaled but not
        // answered, and on_tick() sends no frames.
        if (opt.hits_session(recorder_fault::silence, m_id))
            m_silent = true;
        if (opt.hits_session(recorder_fault::peer_close, m_id))
            QTimer::singleShot(opt.close_after_ms, this, &recorder_session::close_session);
        return;
    }
    case FLINK_CMD_HEARTBEAT:
        reply(command, id, 0);
        return;
    case FLINK_CMD_PLAYBACK: {
        m_range_start = parse_device_time(data.value("StartTime").toString());
        m_range_end = parse_device_time(data.value("EndTime").toString());
        // An empty or reversed range is refused; past this point m_range_start < m_range_end
        // holds, which the clamping of the position relies on.
        if (m_range_end <= m_range_start || (opt.has(recorder_fault::refuse_resume) && m_id > 1)) {
            reply(command, id, -1);
            return;
        }
        m_position = m_range_start;
        // A seek that came before playback is used once, and only if it lies inside the range: the
        // start counts, the end does not. Otherwise playback begins at the range start.
        if (m_pending_seek >= m_range_start && m_pending_seek < m_range_end)
            m_position = m_pending_seek;
        m_pending_seek = -1;
        m_playing = true;
        m_paused = false;
        m_steps = 0;
        // Without this the first tick would count all the time since the last playback tick and
        // jump ahead. The streams are aligned last because that needs both the new position and
        // the new channel map.
        m_last_tick = m_clock.elapsed();
        apply_stream_config(data.value("StreamConfig").toArray(), true);
        align_playback_streams();
        reply(command, id, 0);
        return;
    }
    case FLINK_CMD_STOP:
        if (!opt.has(recorder_fault::ignore_stop)) {
            // Emptying the map also ends live streams, since tick_live() sends only for channels
            // found in it.
            m_channels.clear();
            m_playing = false;
        }
        reply(command, id, 0);
        return;
    case FLINK_CMD_SET_STREAMS:
        // The new list replaces the old one, so channels it leaves out stop. During playback the
        // alignment also moves streams that were already running back to a key frame.
        apply_stream_config(data.value("StreamConfig").toArray(), true);
        if (m_playing)
            align_playback_streams();
        reply(command, id, 0);
        return;
    case FLINK_CMD_SEEK: {
        // SeekTime is in whole seconds and positions are in milliseconds: 1700000000 becomes
        // 1700000000000. It is read as a double and widened before the multiplication because the
        // product does not fit 32 bits.
        const qint64 seek_ms = qint64(data.value("SeekTime").toDouble()) * 1000;
        const QJsonArray config = data.value("StreamConfig").toArray();
        // A seek may carry a stream list. It is merged, so channels it does not name keep running;
        // without a list the streams stay as they are.
        if (!config.isEmpty())
            apply_stream_config(config, false);
        if (!m_playing) {
            m_pending_seek = seek_ms;
        } else {
            m_position = qBound(m_range_start, seek_ms, m_range_end);
            align_playback_streams();
        }
        reply(command, id, 0);
        return;
    }
    case FLINK_CMD_STEP:
        // Steps are only counted here and carried out by the next playback tick. Outside a pause
        // the command is answered with 0 but has no effect.
        if (m_playing && m_paused)
            ++m_steps;
        reply(command, id, 0);
        return;
    case FLINK_CMD_PAUSE:
        m_paused = data.value("Pause").toBool();
        // Time is counted afresh from the change, so the part of a tick before it does not move
        // the position.
        m_last_tick = m_clock.elapsed();
        reply(command, id, 0);
        return;
    case FLINK_CMD_SPEED:
        // The speed is a power of two: -4 is 1/16, 0 is normal and 4 is 16 times.
        m_speed = qBound(-4, data.value("Speed").toInt(), 4);
        reply(command, id, 0);
        return;
    case FLINK_CMD_DIRECTION:
        m_direction = data.value("Direction").toInt() ? 1 : 0;
        align_playback_streams();
        reply(command, id, 0);
        return;
    case FLINK_CMD_PROGRESS: {
        // The position is taken now and captured by value, so a late reply does not report where
        // playback has got to since. Milliseconds are dropped: 12999 is reported as 12.
        const QJsonObject progress{{"Progress", qint64(m_position / 1000)}};
        if (opt.progress_delay_ms > 0)
            QTimer::singleShot(opt.progress_delay_ms, this,
                               [this, command, id, progress] { reply(command, id, 0, progress); });
        else
            reply(command, id, 0, progress);
        return;
    }
    default:
        reply(command, id, -1);
        return;
    }
}

// Builds the new channel map beside the old one and swaps it in at the end. Entries with a channel
// number outside the device's range are skipped without an error, and if a channel is listed twice
// the later entry wins.
void recorder_session::apply_stream_config(const QJsonArray &config, bool replace)
{
    QMap<unsigned, channel_state> next;
    if (!replace)
        next = m_channels;
    const int channel_count = m_server->options().channels;
    for (const QJsonValue &v : config) {
        const QJsonObject o = v.toObject();
        const int channel = o.value("Channel").toInt(-1);
        if (channel < 0 || channel >= channel_count)
            continue;
        // The old state is taken over even when the list replaces everything, so a channel that
        // stays keeps its frame numbers, packet sequence and running streams.
        channel_state ch = m_channels.value(unsigned(channel));
        // Read as a double because a mask with bit 31 set is above the largest int, and toInt()
        // would give its default of 0. Bit s of the mask asks for stream s.
        ch.mask = uint32_t(o.value("StreamMask").toDouble());
        ch.serial = uint32_t(o.value("StreamSerial").toDouble());
        ch.ip = QHostAddress(o.value("IPV4").toString());
        ch.port = uint16_t(o.value("Port").toInt());
        // Bit 31: the user may not play the channel; nothing of it is sent.
        const bool no_right = (ch.mask & 0x80000000u) != 0;
        for (unsigned s = 0; s < FLINK_STREAM_COUNT; ++s) {
            stream_state &st = ch.streams[s];
            const bool wanted = !no_right && ((ch.mask >> s) & 1u);
            // Only a stream being switched on gets a new start time and count; one already running
            // goes on undisturbed.
            if (wanted && !st.active) {
                st.active = true;
                st.sent = 0;
                st.start_ms = m_clock.elapsed();
                if (s <= FLINK_STREAM_SUB) {
                    // Start at the clip's key frame: live picks frames by number.
                    const uint32_t n = uint32_t(
                        m_server->media()
                            .clip(channel, recorder_media::stream_kind(s), recorder_media::H264)
                            .frames.size());
                    // Rounds up to the next multiple of the clip length, because live pictures are
                    // picked by frame number modulo that length. With 25 frames, 30 becomes 50
                    // while 50 stays 50. Numbers never go backwards, and the clip must hold at
                    // least one frame.
                    st.frame_no = ((st.frame_no + n - 1) / n) * n;
                }
            } else if (!wanted) {
                // The frame number is kept, so a stream switched on again later continues its
                // numbering.
                st.active = false;
            }
        }
        next.insert(unsigned(channel), ch);
    }
    m_channels = next;
}

// Recorded streams restart at the key frame at or before the position.
void recorder_session::align_playback_streams()
{
    // All grids count from the range start, as build_frame() does when it picks a picture. At
    // offset 12345 ms video restarts at 12000, audio at 12320 and analytics at 12200.
    const qint64 offset = m_position - m_range_start;
    const qint64 key = m_range_start + (offset / kKeyPeriod) * kKeyPeriod;
    for (channel_state &ch : m_channels) {
        for (unsigned s = 0; s < FLINK_STREAM_COUNT; ++s) {
            stream_state &st = ch.streams[s];
            if (s <= FLINK_STREAM_SUB)
                st.next_ms = m_direction ? key : key;
            else
                st.next_ms = m_range_start + (offset / period_of(s)) * period_of(s);
        }
    }
}

void recorder_session::on_tick()
{
    if (m_closed || !m_logged_in || m_silent)
        return;
    // The clock runs on during the wait. Afterwards live streams skip what is too old, and
    // playback sees one long time step and may jump to a key frame.
    if (m_socket->bytesToWrite() > kMaxQueuedBytes)
        return; // a slow reader: wait rather than queue without bound
    const qint64 now = m_clock.elapsed();
    if (m_stream_mode == 2)
        tick_playback(now);
    else
        tick_live(now);
}

void recorder_session::tick_live(qint64 now)
{
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        for (unsigned s = 0; s < FLINK_STREAM_COUNT; ++s) {
            stream_state &st = it->streams[s];
            if (!st.active)
                continue;
            // The +1 makes the first frame due at once. After 100 ms with a period of 40 three are
            // due, for 0, 40 and 80 ms.
            const qint64 due = (now - st.start_ms) / period_of(s) + 1;
            // After a stall only the last ten due frames are sent. With 30 due and 5 sent, the
            // count is set to 20. The 15 skipped ones use up no frame numbers, since send_frame()
            // assigns those, so the client sees no gap.
            if (due - qint64(st.sent) > kMaxFramesPerTick)
                st.sent = uint32_t(due - kMaxFramesPerTick);
            while (qint64(st.sent) < due) {
                send_frame(it.key(), s, 0);
                ++st.sent;
            }
        }
    }
}

void recorder_session::tick_playback(qint64 now)
{
    if (!m_playing)
        return;
    const qint64 dt = now - m_last_tick;
    m_last_tick = now;
    const bool normal = m_speed == 0 && m_direction == 0;
    if (!m_paused) {
        // Real time is scaled before it moves the position: 20 ms become 320 at speed 4 and 10 at
        // speed -1. The position is held inside the range, so playback rests at either end.
        const double rate = std::pow(2.0, m_speed);
        const qint64 step = qint64(double(dt) * rate);
        m_position = qBound(m_range_start, m_position + (m_direction ? -step : step), m_range_end);
    }
    // Taken once before the loops, so each video stream makes the same number of steps, and
    // cleared so that no step is repeated on the next tick.
    const int steps = m_steps;
    m_steps = 0;
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        for (unsigned s = 0; s < FLINK_STREAM_COUNT; ++s) {
            stream_state &st = it->streams[s];
            if (!st.active)
                continue;
            const bool video = s <= FLINK_STREAM_SUB;
            // While paused the position moves only by steps. They go forward one picture whatever
            // the direction, and stop before the range end.
            if (m_paused) {
                // A single step shows the next picture and moves the position to it.
                for (int i = 0; video && i < steps && st.next_ms < m_range_end; ++i) {
                    send_frame(it.key(), s, st.next_ms);
                    m_position = st.next_ms;
                    st.next_ms += kVideoPeriod;
                }
                continue;
            }
            if (!video && !normal)
                continue; // sound and analytics only at normal speed forward
            int sent = 0;
            // At the highest speed a punctual 20 ms tick covers 320 ms, which is 8 pictures, so
            // the limit of 10 is reached only after a late tick or a stall.
            if (m_direction == 0) {
                while (st.next_ms <= m_position && st.next_ms < m_range_end &&
                       sent < kMaxFramesPerTick) {
                    send_frame(it.key(), s, st.next_ms);
                    st.next_ms += period_of(s);
                    ++sent;
                }
                if (sent == kMaxFramesPerTick && video && st.next_ms < m_position) {
                    // Too fast to send every picture: go on from the latest key frame.
                    const qint64 offset = m_position - m_range_start;
                    const qint64 key = m_range_start + (offset / kKeyPeriod) * kKeyPeriod;
                    // The jump may only go forward. With next_ms at offset 400 and the position at
                    // 2345, sending resumes at 2000. At position 900 the key frame is at 0, so
                    // nothing is skipped and the rest follows on later ticks.
                    if (key > st.next_ms)
                        st.next_ms = key;
                }
            } else {
                // Going backward only key frames are sent, one per second of recording, because
                // the other pictures need those before them to decode. From position 12345 the
                // frame at 12000 goes out once the position has fallen to it, then the one at
                // 11000.
                while (video && st.next_ms >= m_position && st.next_ms >= m_range_start &&
                       sent < kMaxFramesPerTick) {
                    send_frame(it.key(), s, st.next_ms);
                    st.next_ms -= kKeyPeriod;
                    ++sent;
                }
            }
        }
    }
}

// Returns the frame header and its payload as one block, not yet cut into packets. Live content
// follows the frame number. Recorded video and audio follow the time, so seeking to the same place
// in a range shows the same picture again.
QByteArray recorder_session::build_frame(unsigned channel, unsigned stream, uint32_t frame_no,
                                         qint64 record_ms, bool live) const
{
    kuvo_frame_hdr hdr;
    memset(&hdr, 0, sizeof(hdr));
    hdr.start_code = KUVO_FRAME_STARTCODE;
    hdr.frame_no = frame_no;
    const qint64 time_ms = live ? QDateTime::currentMSecsSinceEpoch() : record_ms;
    hdr.time_sec = uint32_t(time_ms / 1000);
    // The milliseconds left over after whole seconds, as microseconds: 12345 ms is 12 s and 345000
    // us.
    hdr.time_usec = uint32_t((time_ms % 1000) * 1000);
    QByteArray payload;
    const recorder_media &media = m_server->media();
    if (stream <= FLINK_STREAM_SUB) {
        const recorder_clip &clip =
            media.clip(int(channel), recorder_media::stream_kind(stream),
                       hevc_for(channel) ? recorder_media::H265 : recorder_media::H264);
        const int n = clip.frames.size();
        const int index = live ? int(frame_no % uint32_t(n))
                               : int(((record_ms - m_range_start) / kVideoPeriod) % n);
        const recorder_video_frame &f = clip.frames[index];
        payload = f.data;
        hdr.frame_type = f.key ? KUVO_FRAME_I : KUVO_FRAME_P;
        hdr.width = clip.width;
        hdr.height = clip.height;
        hdr.codec_id = clip.codec_id;
        // Both forms run on a 90 kHz clock: 3600 ticks are one 40 ms picture, and 90 ticks are one
        // millisecond. The recorded value is cut to 32 bits and so wraps.
        hdr.timestamp = live ? frame_no * 3600u : uint32_t(record_ms * 90);
    } else if (stream == FLINK_STREAM_AUDIO) {
        const QByteArray &pcm = media.audio(int(channel), m_server->options().ulaw);
        // Only whole blocks count; a shorter remainder at the end of the sound is not played.
        // G.711 uses one byte per sample, so a block of 320 bytes is 40 ms and the timestamps
        // advance 320 per block.
        const uint32_t blocks = uint32_t(pcm.size()) / kAudioBlock;
        const uint32_t index =
            live ? frame_no % blocks
                 : uint32_t(((record_ms - m_range_start) / kAudioPeriod) % qint64(blocks));
        payload = pcm.mid(int(index * kAudioBlock), int(kAudioBlock));
        hdr.frame_type = KUVO_FRAME_AUDIO;
        hdr.audio.audio_format = m_server->options().ulaw ? KUVO_AUDIO_G711U : KUVO_AUDIO_G711A;
        hdr.audio.sample_rate = 8;
        hdr.audio.bitwidth = 16;
        hdr.audio.channels = 1;
        hdr.timestamp = live ? frame_no * kAudioBlock : uint32_t(record_ms * 8);
    } else {
        uint32_t items = 0;
        if (m_server->options().has(recorder_fault::bad_smart) && frame_no % 2 == 1) {
            // Every other frame malformed; the good ones between must still draw.
            const recorder_smart::malformed_frame bad =
                recorder_smart::malformed_payload(int(frame_no / 2));
            payload = bad.payload;
            items = bad.item_count;
            if (bad.rule)
                hdr.frame_type = KUVO_FRAME_SMART_RULE;
            if (bad.json)
                hdr.codec_id = KUVO_CODEC_SMART_JSON;
        } else if (frame_no % 5 == 0) {
            payload = recorder_smart::rule_payload(items);
            hdr.frame_type = KUVO_FRAME_SMART_RULE;
        } else if (frame_no % 2 == 0) {
            payload = recorder_smart::result_json_payload(frame_no);
            hdr.codec_id = KUVO_CODEC_SMART_JSON;
        } else {
            payload = recorder_smart::result_items_payload(frame_no, items);
        }
        hdr.item_count = items;
        // 18000 ticks of a 90 kHz clock are the 200 ms between analytics frames.
        hdr.timestamp = frame_no * 18000u;
    }
    // Counts the payload alone, without this header.
    hdr.frame_len = uint32_t(payload.size());
    QByteArray frame(reinterpret_cast<const char *>(&hdr), int(sizeof(hdr)));
    frame.append(payload);
    return frame;
}

// The channel must already be in m_channels: the ticks call this while iterating over the map, and
// the lookup would insert a missing key.
void recorder_session::send_frame(unsigned channel, unsigned stream, qint64 record_ms)
{
    channel_state &ch = m_channels[channel];
    stream_state &st = ch.streams[stream];
    const recorder_options &opt = m_server->options();
    // The number is used up before any fault is applied, so a frame that is dropped leaves a hole
    // in the numbering.
    const uint32_t frame_no = st.frame_no++;
    const bool fault_frame = !st.fault_done && frame_no == opt.fault_frame;
    if (fault_frame)
        st.fault_done = true;
    if (fault_frame && opt.has(recorder_fault::frame_gap) && stream <= FLINK_STREAM_AUDIO)
        return;
    // The faults inside a frame touch the main stream alone. Those that act after the first
    // fragment also need a frame larger than one fragment to show.
    const bool main_fault = fault_frame && stream == FLINK_STREAM_MAIN;
    const QByteArray frame = build_frame(channel, stream, frame_no, record_ms, m_stream_mode != 2);
    // Journaled before it is cut up, so a frame is recorded even if one of its fragments is then
    // withheld.
    if (m_stream_mode == 2)
        journal_frame(channel, stream, frame_no, record_ms, frame);

    // Must be above zero, or the loop below would not advance, and must fit the 16-bit payload
    // length.
    const int chunk = opt.fragment_size;
    const uint32_t token = opt.has(recorder_fault::wrong_token) ? m_token + 1 : m_token;
    const uint16_t serial =
        uint16_t(opt.has(recorder_fault::wrong_serial) ? ch.serial + 1 : ch.serial);
    // Over UDP each channel counts its own packets; over TCP all channels share one count for the
    // connection. The count is 16 bits wide and wraps from 65535 to 0.
    uint16_t &sequence = m_trans_protocol == 0 ? ch.udp_sequence : m_tcp_sequence;
    const bool mixed_single = main_fault && opt.has(recorder_fault::mixed_single);
    const bool mixed = mixed_single || (main_fault && opt.has(recorder_fault::mixed_stream));
    // Where the mixed-up packets claim to belong: a UDP socket serves one
    // channel, so there another stream of it; on TCP a one-packet frame
    // comes from the next channel.
    unsigned foreign_channel = channel;
    unsigned foreign_stream = FLINK_STREAM_AUDIO;
    if (mixed_single && m_trans_protocol != 0) {
        foreign_channel = channel + 1 < unsigned(opt.channels) ? channel + 1 : channel - 1;
        foreign_stream = stream;
    }
    // A frame of 40000 bytes with fragments of 16384 goes out as 16384, 16384 and 7232 bytes. The
    // first packet carries the start flag and the last the end flag; a frame that fits one packet
    // carries both.
    for (int pos = 0; pos < frame.size(); pos += chunk) {
        const int len = qMin(chunk, frame.size() - pos);
        const bool relabel = mixed && pos > 0;
        flink_stream_header hdr;
        memset(&hdr, 0, sizeof(hdr));
        hdr.start_code = FLINK_STREAM_START_CODE;
        hdr.user_token = token;
        hdr.payload_length = uint16_t(len);
        hdr.stream_flags = flink_make_stream_flags(relabel ? foreign_channel : channel,
                                                   relabel ? foreign_stream : stream, pos == 0,
                                                   pos + len >= frame.size());
        hdr.stream_serial = serial;
        if (main_fault && pos > 0 && pos == chunk && opt.has(recorder_fault::seq_gap))
            ++sequence; // one packet number goes missing inside the frame
        // Slipped in between the first and second fragment with a sequence number of its own, so
        // the numbering stays unbroken and the client can't put the trouble down to a lost packet.
        if (mixed_single && pos == chunk)
            send_packet(
                ch, bad_single_packet(token, serial, sequence++, foreign_channel, foreign_stream));
        hdr.sequence = sequence++;
        if (main_fault && pos == 0 && opt.has(recorder_fault::lose_first_fragment))
            continue; // numbered but lost
        QByteArray packet(reinterpret_cast<const char *>(&hdr), int(sizeof(hdr)));
        packet.append(frame.constData() + pos, len);
        send_packet(ch, packet);
    }
}

void recorder_session::journal_frame(unsigned channel, unsigned stream, uint32_t frame_no,
                                     qint64 record_ms, const QByteArray &frame)
{
    recorder_frame_record r;
    r.session = m_id;
    r.channel = channel;
    r.stream = stream;
    r.frame_ms = record_ms;
    r.frame_no = frame_no;
    // Read back from the header at the front of the built frame, so the journal holds what is
    // really sent.
    r.key =
        kuvo_is_key_frame(reinterpret_cast<const kuvo_frame_hdr *>(frame.constData())->frame_type);
    // On the same clock as the server's events, so frames and requests can be put in order;
    // frame_ms is the recording time instead.
    r.ms = m_server->elapsed_ms();
    m_server->frames().add(r);
}

// Builds a packet flagged as both start and end of a frame, whose outer payload length is right
// while the frame header inside promises 16 bytes and only 8 follow. A client can thus read past
// the packet correctly but has to reject the frame.
QByteArray recorder_session::bad_single_packet(uint32_t token, uint16_t serial, uint16_t sequence,
                                               unsigned channel, unsigned stream) const
{
    kuvo_frame_hdr frame;
    memset(&frame, 0, sizeof(frame));
    frame.start_code = KUVO_FRAME_STARTCODE;
    frame.frame_type = stream <= FLINK_STREAM_SUB ? KUVO_FRAME_I : KUVO_FRAME_AUDIO;
    frame.frame_len = 16; // eight bytes more than the packet carries
    const QByteArray payload(8, char(0x5a));
    flink_stream_header hdr;
    memset(&hdr, 0, sizeof(hdr));
    hdr.start_code = FLINK_STREAM_START_CODE;
    hdr.user_token = token;
    hdr.sequence = sequence;
    hdr.payload_length = uint16_t(sizeof(frame) + payload.size());
    hdr.stream_flags = flink_make_stream_flags(channel, stream, true, true);
    hdr.stream_serial = serial;
    QByteArray packet(reinterpret_cast<const char *>(&hdr), int(sizeof(hdr)));
    packet.append(reinterpret_cast<const char *>(&frame), int(sizeof(frame)));
    packet.append(payload);
    return packet;
}

// UDP packets go to the address and port from the channel's stream configuration, and with port 0
// nothing is sent although the sequence number is spent. Over TCP the packets share the connection
// with the command replies, each written whole, so the two kinds follow one another without
// mixing.
void recorder_session::send_packet(channel_state &ch, const QByteArray &packet)
{
    if (m_trans_protocol == 0) {
        if (m_udp && ch.port != 0)
            m_udp->writeDatagram(packet, ch.ip, ch.port);
    } else {
        m_socket->write(packet);
    }
}
