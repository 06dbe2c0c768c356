#pragma once

#include <QLocalServer>

class QLocalSocket;

// The local socket the launcher service opens one connection on per relayed
// command. A Unix socket here, reachable only by the same user.
class LocalServer : public QLocalServer
{
    Q_OBJECT
public:
    explicit LocalServer(QObject *parent = nullptr);
    ~LocalServer() override;

    static LocalServer *instance();

    bool start();

    // Writes what the open connections still hold without waiting; true
    // when nothing is left.
    bool flushConnections();

    // The server name of a random value, a time in seconds since 1970 and an
    // object address: decimal digits only, normally 34 of them.
    static QString make_name(int random, uint64_t time_sec, const void *object);

    // Whether a file name has the form make_name gives.
    static bool isServerName(const char *name);
    // Removes the sockets of that form in dir whose owner is gone; how many.
    static int removeStaleServers(const QString &dir);
    // A socket younger than this may belong to a client still starting.
    static constexpr int kStaleAgeSec = 2;

    // Longest request text taken; more is answered as it stands.
    static constexpr int kMaxRequest = 4 * 1024 * 1024;
    static constexpr int kRequestTimeoutMs = 2000;

private slots:
    void acceptConnection();
};

// Whether `bytes` may still become a whole JSON document with more bytes
// (false: it is one already, or it can never be one).
bool json_incomplete(const QByteArray &bytes);
