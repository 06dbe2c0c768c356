/*
 * Reads a listener's settings into one plain struct and holds the raw answers for refusals.
 * Numeric keys have defaults, and thread counts and times are clamped from below, while the size
 * limits pass as given.
 */
#include "HttpKitConfig.h"

#include <QSettings>

const char kHttpRaw413[] =
    "HTTP/1.1 413 entity too large\r\nConnection: close\r\n\r\n413 Entity too large\r\n";
const char kHttpRaw503[] =
    "HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n";
const char kHttpRaw400[] = "HTTP/1.1 400 bad request\r\nConnection: close\r\n\r\nBad request\r\n";

HttpKitConfig HttpKitConfig::fromSettings(const QSettings &settings)
{
    HttpKitConfig c;
    c.minThreads = qMax(0, settings.value("minThread", 1).toInt());
    // The default stands in only for a missing key: text that is no number reads as 0, so a
    // "maxThread" of "many" gives 1, not 100.
    c.maxThreads = qMax(1, settings.value("maxThread", 100).toInt());
    c.cleanupInterval = qMax(1, settings.value("cleanupInterval", 1000).toInt());
    c.readTimeout = qMax(1, settings.value("readTimeout", 10000).toInt());
    c.queueWait = qMax(1, settings.value("queueWait", 1500).toInt());
    c.limits.maxRequestSize = settings.value("maxRequestSize", 16000).toLongLong();
    c.limits.maxMultiPartSize = settings.value("maxMultiPartSize", 1000000).toLongLong();
    c.sslKeyFile = settings.value("sslKeyFile").toString();
    c.sslCertFile = settings.value("sslCertFile").toString();
    c.verifyPeer = settings.value("verifyPeer", false).toBool();
    return c;
}
