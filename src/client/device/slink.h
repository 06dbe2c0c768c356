#pragma once

#include "slink_challenge.h"
#include "slink_request.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

// The client's one gateway to the recorder's HTTP/JSON API. Any thread may
// make a blocking call; calls run one at a time process-wide. Its own thread
// re-reads the device configuration every 5 s.
class slink : public QThread
{
    Q_OBJECT
public:
    // The process-wide object, made on first use; the application object
    // must exist.
    static slink *instance();

    // Makes system_util::start_slink start this thread. The client's main
    // calls it once before start_slink.
    static void install();

    // One complete API call. True when a reply arrived with "Result" 0. data
    // gets the reply's "Data" whenever a reply arrived, and is left as it was
    // otherwise. On the GUI thread the wait runs other events but no user
    // input; a call made while another runs on the same thread (from an
    // event handled during that wait) is refused.
    bool request(const slink_request &req, QJsonObject &data);

    // Entry [channel] (0-based) of "NetChannelList" of the device
    // configuration; an empty object when there is none.
    QJsonObject channel_info(int channel);
    // That entry's "ProtocolType", 25 when absent.
    int channel_protocol_type(int channel);
    // The "Data" of the last good "frmNetDevCFG" reply.
    QJsonObject device_config();
    // A copy of its "NetChannelList"; never waits for a call in progress.
    QJsonArray channel_list();

    // One read of the device configuration: kept when it succeeds, the last
    // good one stays when it fails.
    bool poll_once();

    // Ends the poll thread and waits for it (the process may also end with
    // the thread running).
    void stop();

    static QByteArray build_body(const slink_request &req);
    // "http://%1:%2/digest/%3", an IPv6 address in brackets.
    static QUrl page_url(const QHostAddress &ip, int port, const QString &page);
    static slink_challenge parse_auth_challenge(const QByteArray &value);

    static constexpr int post_timeout_ms = 2000;
    static constexpr int poll_interval_ms = 5000;

protected:
    void run() override;

private:
    slink();
    ~slink() override;

    bool send(const slink_request &req, int &status, QJsonObject &reply);
    // One HTTP request, authorized with the kept challenge when asked. A 401
    // fills challenge and error and is left to the caller to log.
    bool post(const slink_request &req, int &status, QJsonObject &reply, bool authorize,
              slink_challenge &challenge, QString &error);
    bool login();
    void lock_call();

    QMutex m_call_mutex; // one whole call at a time
    QMutex m_data_mutex; // the stored hashes and configuration, held briefly
    QString m_s_hash;
    QString m_c_hash;
    QString m_x_hash;
    QJsonObject m_device_cfg;

    // The recorder's last challenge, answered again on every call with a
    // counted "nc" until it sends a new one; m_call_mutex. Kept for one
    // device address and login only.
    slink_challenge m_challenge;
    quint32 m_nc = 0;
    // False once the recorder refused a counted "nc" on its nonce and took
    // the same nonce with nc 00000001.
    bool m_count_nc = true;
    QString m_challenge_owner;

    QMutex m_sleep_mutex;
    QWaitCondition m_sleep_cond;
    bool m_stop = false;
};
