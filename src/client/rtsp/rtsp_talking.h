#pragma once

#include "audio_recorder.h"

#include <QObject>

#include <atomic>

struct kuvo_frame_hdr;

// Two-way talk with one camera of the recorder: an RTSP session to the
// channel's talk URL with the ONVIF audio back channel. The camera's sound
// that arrives on it goes to the audio sink; the microphone goes out on the
// back channel as G.711 in the law the back channel announced (u-law or
// A-law), one 320-byte block per 40 ms.
class rtsp_talking : public QObject
{
    Q_OBJECT
public:
    // Made on first use, on the GUI thread.
    static rtsp_talking *instance();

    // A talk object of its own, for tests; the program uses instance().
    explicit rtsp_talking(audio_recorder::capture_factory capture = {});
    ~rtsp_talking() override;

    // GUI thread. True when talk with that 0-based channel runs.
    bool start(int channel);
    void stop();
    // Opens the session of the stored channel and starts the capture.
    bool open();

    // The recorder's callback, on the capture task's worker.
    void send_audio(const char *data, int size);
    // The session's data callback, on the RTSP client thread.
    static int rtsp_frame_callback(int handle, int kind, int info, void *data, int len,
                                   void *context);

    bool started() const { return m_started; }
    int channel() const { return m_channel; }
    int handle() const { return m_handle; }

    // Where the camera's sound of every talk session goes (the shared sound
    // output); any thread may call the sink.
    using audio_sink = void (*)(const kuvo_frame_hdr *frame);
    static void set_audio_sink(audio_sink sink);

    static QString talk_url(const QString &host, int port, int channel);

signals:
    // The session ended by itself and the talk was stopped (never for a stop
    // the caller asked for).
    void talkEnded(int channel);

private slots:
    void onSessionEnded(int handle);

private:
    bool m_started = false;
    int m_channel = -1;
    std::atomic<int> m_handle{-1};
    std::atomic<bool> m_law_refused{false}; // a back channel of another payload seen
    std::atomic<int> m_payload{-1};         // the back channel's payload type, once known
    audio_recorder m_recorder;
};
