#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// The ws and wss servers on 127.0.0.1 at ports the system chooses. Never
// destroyed while the program runs.
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketServer(QObject *parent = nullptr);
    ~WebSocketServer() override;

    static WebSocketServer *instance();

    bool startWs();
    bool startWss();
    int wsPort() const;
    int wssPort() const;

    // Writes what the open connections still hold without waiting; true
    // when nothing is left.
    bool flushConnections();

    // The folder of "self.crt" and "self.key".
    static QString ssl_dir();

    // The origin of the page that started this client: the only one whose
    // handshakes are taken. Empty or "null": none is taken, the local
    // socket alone carries commands.
    void setPageOrigin(const QString &origin);
    QString pageOrigin() const { return mPageOrigin; }
    // Whether a handshake with this Origin header value is taken.
    static bool originAllowed(const QString &pageOrigin, const QString &origin);

    // Largest message taken, the local socket's limit; a larger one closes
    // the socket with code 1009.
    static constexpr int kMaxMessage = 4 * 1024 * 1024;

private slots:
    void acceptWs();
    void acceptWss();
    void checkOrigin(QWebSocketCorsAuthenticator *authenticator);

private:
    class TlsListener;

    void accept(QWebSocketServer *server);
    // The secure server, made with the TLS pair on first use; null when the
    // pair does not load.
    QWebSocketServer *secureServer();
    void takeSecureSocket(qintptr descriptor);

    QWebSocketServer *mWsServer = nullptr;
    TlsListener *mWssListener = nullptr; // the wss port
    QWebSocketServer *mWssServer = nullptr;
    bool mWssFailed = false;
    QByteArray mCertPem;
    QByteArray mKeyPem;
    QString mPageOrigin;
};
