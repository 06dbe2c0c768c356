/*
 * Provides what the stream tests share: a sink that copies delivered frames, access to captured
 * log lines, a recorder run in the test's process and the payload it should send. A test calls
 * start_recorder() first, which also publishes the chosen port through device_login, and then
 * creates a client. Frames pass from the client's callback into the sink under its mutex while the
 * test polls counts or copies. What reached the recorder is read back from its journal.
 */
#include "stream_fixture.h"

#include <client/common/device_login.h>
#include <support/message_capture.h>

#include <QMutexLocker>

flink_frame_callback frame_sink::callback()
{
    // The lambda keeps a bare pointer to the sink, so the sink must outlive the client. Tests
    // declare it before the client, so it is destroyed after it.
    return [this](const kuvo_frame_hdr *frame, unsigned channel, flink_stream_id stream, void *) {
        got_frame f;
        f.channel = channel;
        f.stream = stream;
        f.hdr = *frame;
        f.payload = QByteArray(reinterpret_cast<const char *>(kuvo_frame_payload(frame)),
                               int(frame->frame_len));
        QMutexLocker lock(&m_mutex);
        m_frames.push_back(f);
    };
}

std::vector<got_frame> frame_sink::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

size_t frame_sink::count(const std::function<bool(const got_frame &)> &pred) const
{
    QMutexLocker lock(&m_mutex);
    size_t n = 0;
    // The predicate runs with the mutex held. It must not call back into this sink, as the mutex
    // is not recursive.
    for (const got_frame &f : m_frames)
        n += pred(f) ? 1 : 0;
    return n;
}

void frame_sink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_frames.clear();
}

void log_capture::install()
{
    test_support::message_capture::process_wide();
}

bool log_capture::contains(const QString &text)
{
    return count(text) > 0;
}

int log_capture::count(const QString &text)
{
    return test_support::message_capture::process_wide().count(text);
}

void log_capture::clear()
{
    test_support::message_capture::process_wide().clear();
}

QStringList log_capture::lines()
{
    return test_support::message_capture::process_wide().lines();
}

recorder_options default_options()
{
    recorder_options o;
    o.port = 0;
    o.media_dir = LUMI_RECORDER_MEDIA_DIR;
    return o;
}

QByteArray expected_payload(const recorder_media &media, const got_frame &f, bool hevc)
{
    if (f.stream <= FLINK_STREAM_SUB) {
        const recorder_clip &clip =
            media.clip(int(f.channel), recorder_media::stream_kind(f.stream),
                       hevc ? recorder_media::H265 : recorder_media::H264);
        // Frame numbers run on while the clip repeats: with a clip of 50 frames, frame 60 carries
        // the data of frame 10.
        return clip.frames[int(f.hdr.frame_no % uint32_t(clip.frames.size()))].data;
    }
    const QByteArray &pcm = media.audio(int(f.channel), false);
    const uint32_t blocks = uint32_t(pcm.size()) / 320;
    // Sound repeats in blocks of 320 bytes: with 3200 bytes there are 10 blocks, and frame 12 is
    // block 2, bytes 640 to 959.
    return pcm.mid(int((f.hdr.frame_no % blocks) * 320), 320);
}

void stream_test::SetUp()
{
    log_capture::install();
    // Each test reads only its own lines: an earlier test's stray packets
    // leave complaints of their own.
    log_capture::clear();
}

bool stream_test::start_recorder(recorder_options options)
{
    options.port = 0;
    if (options.media_dir.isEmpty())
        options.media_dir = LUMI_RECORDER_MEDIA_DIR;
    QString error;
    if (!recorder.start(options, &error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = recorder.port();
    login.ChnNum = 16;
    login.LiveNum = 16;
    device_login::set(login);
    return true;
}

std::vector<recorder_event> stream_test::events(int command) const
{
    std::vector<recorder_event> out;
    for (const recorder_event &e : recorder.server()->journal()) {
        // The default of -2 returns the whole journal, entries of other kinds included. Any other
        // value selects messages only.
        if (command == -2 || (e.kind == recorder_event::MESSAGE && e.command == command))
            out.push_back(e);
    }
    return out;
}

int stream_test::sessions() const
{
    int n = 0;
    // Counts closed connections too, so a reconnect raises the result from 1 to 2.
    for (const recorder_event &e : recorder.server()->journal())
        n += e.kind == recorder_event::CONNECTED ? 1 : 0;
    return n;
}

std::vector<recorder_event> stream_test::messages_of(int session) const
{
    std::vector<recorder_event> out;
    for (const recorder_event &e : recorder.server()->journal()) {
        if (e.kind == recorder_event::MESSAGE && e.session == session)
            out.push_back(e);
    }
    return out;
}
