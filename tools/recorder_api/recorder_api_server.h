#pragma once

#include "recorder_api_options.h"
#include "recorder_api_state.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

class QTcpServer;
class QTcpSocket;

// One request the stand-in received, and what it answered.
struct api_request_record
{
    QString page;
    int type = -1;
    int ch = -1;
    QJsonObject data;
    QByteArray authorization; // the raw header value, empty when absent
    QList<QPair<QByteArray, QByteArray>> headers;
    int status = 0;
    qint64 received_ms = 0; // on the server's monotonic clock

    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
};

// The stand-in recorder's HTTP/JSON API on 127.0.0.1: POST /digest/<page>,
// the "X-Digest" challenge, 403 after the session expired until a login
// through "frmUserLogin", the "S-HASH"/"C-HASH"/"X-HASH" headers and the
// pages' state. Lives in one thread; the switches and observations may be
// used from any thread.
class recorder_api_server : public QObject
{
    Q_OBJECT
public:
    explicit recorder_api_server(const recorder_api_options &options, QObject *parent = nullptr);
    ~recorder_api_server() override;

    // Listens on 127.0.0.1 at the options' port; call in the object's thread.
    bool start();
    int port() const { return m_port.load(); }

    // Fault switches.
    void set_stall_ms(int ms);
    void expire_session();
    void set_fault(const QString &page, api_fault fault);
    void set_channel(int index, int protocol_type, int conn_state);
    // Runs edit on the pages' state under the server's lock (to seed it).
    void edit_state(const std::function<void(recorder_api_state &)> &edit);
    void set_password(const QString &password);
    void set_realm(const QString &realm);
    void set_opaque(const QString &opaque);

    // Observations.
    QVector<api_request_record> requests() const;
    void clear_requests();
    int max_in_flight() const { return m_max_in_flight.load(); }
    void reset_max_in_flight() { m_max_in_flight.store(m_in_flight.load()); }
    int logins() const { return m_logins.load(); }
    QByteArray session_hash(const QByteArray &name) const;
    QJsonObject state() const;

private:
    struct response
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    void on_new_connection();
    void on_ready_read(QTcpSocket *socket);
    response answer(const struct api_http_request &req, api_request_record &record);
    response challenge(bool stale = false);
    response challenge_with(const QString &nonce, bool stale);
    // 0 when the request may pass, else the challenge's kind: 1 plain, 2 stale.
    int check_authorization(const QByteArray &value, const QString &page, const QByteArray &path);
    void new_session();
    void send(QTcpSocket *socket, const response &r);
    void request_done(QTcpSocket *socket);

    mutable QMutex m_mutex; // everything below but the atomics and the sockets
    recorder_api_options m_options;
    recorder_api_state m_state;
    QStringList m_nonces; // recently issued, newest last
    // Per nonce: the highest "nc" taken (a repeated or lower one is a replay)
    // and the requests answered with it.
    QHash<QString, quint32> m_last_nc;
    QHash<QString, int> m_nonce_uses;
    QHash<QByteArray, QByteArray> m_hashes;
    qint64 m_session_start_ms = 0;
    bool m_session_expired = false;
    QVector<api_request_record> m_records;

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_pending; // a request waits for its reply
    std::atomic<int> m_port{0};
    std::atomic<int> m_stall_ms{0};
    std::atomic<int> m_in_flight{0};
    std::atomic<int> m_max_in_flight{0};
    std::atomic<int> m_logins{0};
};
