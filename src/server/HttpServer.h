#pragma once

#include <QObject>

#include <memory>

class HttpHandler;
class HttpListener;
class HttpListenerThread;
class QSettings;

// The plain-HTTP and the HTTPS listener on 127.0.0.1, each with its settings
// group and its own handler, and each reading its connections in a thread of
// its own (neither in the main thread, which also waits on the client table).
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool startHttp();
    bool startHttps();

    // Organisation and application names of the settings groups.
    static const char kOrganisation[];
    static const char kHttpApplication[];
    static const char kHttpsApplication[];

private:
    static QSettings *createSettings(bool tls);

    QSettings *mHttpSettings;
    QSettings *mHttpsSettings;
    HttpListener *mHttpListener;
    HttpListener *mHttpsListener;
    HttpHandler *mHttpHandler;
    HttpHandler *mHttpsHandler;
    // Declared last: ended first, each deleting its listener in its thread.
    std::unique_ptr<HttpListenerThread> mHttpThread;
    std::unique_ptr<HttpListenerThread> mHttpsThread;
};
