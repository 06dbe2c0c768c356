#pragma once

#include <QSslConfiguration>

#include "HttpRequest.h"

class QSettings;

// The kit's keys of a listener's settings, read once when its pool is made.
struct HttpKitConfig
{
    int minThreads = 1;
    int maxThreads = 100;
    int cleanupInterval = 1000;
    int readTimeout = 10000;
    // How long a complete request may wait for a free connection thread
    // before the raw 503 answers it.
    int queueWait = 1500;
    HttpRequest::Limits limits;
    QString sslKeyFile;
    QString sslCertFile;
    bool verifyPeer = false;

    static HttpKitConfig fromSettings(const QSettings &settings);
};

// The raw answers written when the kit refuses a request or a connection.
extern const char kHttpRaw413[];
extern const char kHttpRaw503[];
extern const char kHttpRaw400[];
