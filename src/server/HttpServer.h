#pragma once

#include <QObject>

class HttpHandler;
class HttpListener;
class QSettings;

// The plain-HTTP and the HTTPS listener on 127.0.0.1, each with its settings
// group and its own handler.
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
};
