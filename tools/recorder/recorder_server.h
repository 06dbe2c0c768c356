#pragma once

#include "recorder_frame_journal.h"
#include "recorder_media.h"
#include "recorder_options.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QVector>

class QTcpServer;
class recorder_session;

// What the stand-in saw, for the tests and the --journal output.
struct recorder_event
{
    enum kind_t { CONNECTED, MESSAGE, CLOSED };
    kind_t kind = MESSAGE;
    int session = 0;
    int command = -1;
    QJsonObject message; // the whole request
    qint64 ms = 0;       // since the server started
};

// The stand-in recorder's stream side: accepts stream protocol connections
// and runs one session per connection on its thread's event loop.
class recorder_server : public QObject
{
    Q_OBJECT
public:
    recorder_server(const recorder_options &options, const recorder_media &media,
                    QObject *parent = nullptr);
    ~recorder_server() override;

    Q_INVOKABLE bool listen();
    // Closes every open connection as a peer's close does: a test's own
    // moment for the fault, where the timed one may come before it is ready.
    Q_INVOKABLE void close_sessions();
    uint16_t port() const { return m_port; }

    const recorder_options &options() const { return m_options; }
    const recorder_media &media() const { return m_media; }

    // Thread-safe. The journal holds the latest options().kept_events.
    void add_event(const recorder_event &event);
    QVector<recorder_event> journal() const;
    // Frames of the playback sessions.
    recorder_frame_journal &frames() { return m_frames; }
    qint64 elapsed_ms() const;

    uint32_t new_token();

private:
    void on_new_connection();
    bool listen_never_accepting();

    const recorder_options m_options;
    const recorder_media &m_media;
    QTcpServer *m_server = nullptr;
    uint16_t m_port = 0;
    int m_next_session = 1;
    int m_stuck_fds[2] = {-1, -1};
    qint64 m_start_ms = 0;
    mutable QMutex m_mutex;
    QVector<recorder_event> m_journal;
    recorder_frame_journal m_frames;
};
