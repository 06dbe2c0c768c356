#include "rtsp_talking.h"

#include "Kuvo_RTSPClient.h"
#include "rtsp_backchannel_query.h"
#include "talk_audio_frames.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/device/slink.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

namespace {

constexpr int kBlockBytes = 320;
// Any value: the library ignores the third argument of a Control.
constexpr int kControlReserved = 123456789;
constexpr int kAudioAlaw = 1;
constexpr int kAudioUlaw = 2;
constexpr int kPayloadPcmu = 0;
constexpr int kPayloadPcma = 8;

std::atomic<rtsp_talking::audio_sink> g_sink{nullptr};

void play_to_sink(const kuvo_frame_hdr *frame)
{
    if (rtsp_talking::audio_sink sink = g_sink.load())
        sink(frame);
}

} // namespace

rtsp_talking *rtsp_talking::instance()
{
    static rtsp_talking talking;
    static const bool hooked = [] {
        // The process ends with _exit: close the session (its TEARDOWN) on the
        // way. Closing does not wait for a scheduler task.
        process_end_add_hook([] {
            const int h = talking.m_handle.exchange(-1);
            if (h >= 0)
                Kuvo_RTSPClient_Close(h);
        });
        return true;
    }();
    Q_UNUSED(hooked);
    return &talking;
}

rtsp_talking::rtsp_talking(audio_recorder::capture_factory capture) : m_recorder(std::move(capture))
{}

rtsp_talking::~rtsp_talking()
{
    if (m_started)
        stop();
}

void rtsp_talking::set_audio_sink(audio_sink sink)
{
    g_sink = sink;
}

QString rtsp_talking::talk_url(const QString &host, int port, int channel)
{
    // An IPv6 address needs its brackets to be told from the port.
    const QString h = host.contains(':') ? '[' + host + ']' : host;
    return QString::asprintf("rtsp://%s:%d/audioback/ch_%02d/type_g711u", qUtf8Printable(h), port,
                             channel + 1);
}

bool rtsp_talking::start(int channel)
{
    if (m_started) {
        qWarning("Already started");
        if (channel == m_channel)
            return true;
        stop();
    }
    const QJsonObject info = slink::instance()->channel_info(channel);
    const int protocol = info.value("ProtocolType").toInt(25);
    const int state = info.value("ConnState").toInt(2);
    if ((protocol != 25 && protocol != 26) || state != 2) {
        qCritical("start talking failed %s",
                  QJsonDocument(info).toJson(QJsonDocument::Compact).constData());
        return false;
    }
    m_channel = channel;
    m_started = true;
    const bool ok = open();
    if (!ok)
        m_started = false;
    return ok;
}

bool rtsp_talking::open()
{
    const device_login_info login = device_login::get();
    const QString url = talk_url(login.DeviceIp.toString(), login.RtspPort, m_channel);
    qDebug("Rtsp url %s", qUtf8Printable(url));
    const QByteArray url8 = url.toUtf8();
    const QByteArray user = login.UserName.toUtf8();
    const QByteArray password = login.Password.toUtf8();
    const int h = Kuvo_RTSPClient_Open_V2(
        url8.constData(), RTSP_TRANSPORT_TCP, RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_NO_REOPEN,
        &rtsp_talking::rtsp_frame_callback, user.constData(), password.constData(), this);
    if (h == 0) {
        qCritical("Kuvo_RTSPClient_Open_V2 failed.");
        return false;
    }
    m_handle = h;
    m_law_refused = false;
    m_payload = -1;
    // A microphone that can no longer be read ends the talk as a broken
    // session does; stopping waits for this capture run: the GUI thread does it.
    auto on_capture_failure = [this, h] {
        QMetaObject::invokeMethod(this, "onSessionEnded", Qt::QueuedConnection, Q_ARG(int, h));
    };
    // A talk that cannot send is no talk: the session goes again.
    if (!m_recorder.start(
            kAudioUlaw, [this](const char *data, int size) { send_audio(data, size); },
            on_capture_failure)) {
        qCritical("Talk capture failed, session closed.");
        const int open_handle = m_handle.exchange(-1);
        if (open_handle >= 0)
            Kuvo_RTSPClient_Close(open_handle);
        return false;
    }
    return true;
}

void rtsp_talking::stop()
{
    if (!m_started) {
        qWarning("Not started.");
        return;
    }
    // Waits for a send in progress, so none runs into the closed handle.
    m_recorder.stop();
    const int h = m_handle.exchange(-1);
    if (h >= 0)
        Kuvo_RTSPClient_Close(h);
    m_started = false;
}

void rtsp_talking::send_audio(const char *data, int size)
{
    if (!data || size != kBlockBytes) {
        qCritical("Invalid param data %p data_size %d", static_cast<const void *>(data), size);
        return;
    }
    const int h = m_handle.load();
    if (h < 0)
        return;
    // The back channel takes the law its SDP announced; before that answer
    // there is no back channel to send to. Once known it stays for the
    // session, so the library's lock is not asked for every block.
    int payload = m_payload.load();
    if (payload < 0) {
        payload = rtsp_backchannel_payload_type(h);
        if (payload < 0)
            return;
        m_payload = payload;
    }
    const int type = payload == kPayloadPcma   ? kAudioAlaw
                     : payload == kPayloadPcmu ? kAudioUlaw
                                               : 0;
    if (type == 0) {
        if (!m_law_refused.exchange(true)) {
            qCritical("Back channel payload type %d not support, talk stopped.", payload);
            // Stopping waits for this capture run: the GUI thread does it.
            QMetaObject::invokeMethod(this, "onSessionEnded", Qt::QueuedConnection, Q_ARG(int, h));
        }
        return;
    }
    if (m_recorder.type() != type) {
        // This block is in the other law; the next ones are coded right.
        m_recorder.set_type(type);
        return;
    }
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_TALK_AUDIO, kControlReserved, const_cast<char *>(data),
                            kBlockBytes, nullptr, 0);
}

int rtsp_talking::rtsp_frame_callback(int handle, int kind, int info, void *data, int len,
                                      void *context)
{
    Q_UNUSED(info);
    auto *self = static_cast<rtsp_talking *>(context);
    if (!self)
        return 0;
    if (kind == 0) {
        if (data && len >= int(sizeof(RtspEvent)) &&
            static_cast<const RtspEvent *>(data)->code == RTSP_EVENT_ENDED) {
            // This thread must not close its own handle: the GUI thread does.
            QMetaObject::invokeMethod(self, "onSessionEnded", Qt::QueuedConnection,
                                      Q_ARG(int, handle));
        }
        return 0;
    }
    talk_audio_frames(kind, data, len, &play_to_sink);
    return 0;
}

void rtsp_talking::onSessionEnded(int handle)
{
    // A stop of our own, or a later session, has nothing to do with it.
    if (!m_started || handle != m_handle.load())
        return;
    const int chn = m_channel;
    qWarning("Talk session of chn %d ended.", chn);
    stop();
    emit talkEnded(chn);
}
