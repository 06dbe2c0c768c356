#pragma once

#include "StaticFileCache.h"

#include <platform/httpkit/HttpRequestHandler.h>

#include <QString>

// Routes every request of both listeners: pre-flights and files of the web
// folder are answered at once in the listener's thread, "playcontrol" goes
// to the command dispatcher in a connection thread.
class HttpHandler : public HttpRequestHandler
{
public:
    HttpHandler();
    void service(HttpRequest &request, HttpReply &response) override;
    bool serviceAtOnce(HttpRequest &request, HttpReply &response) override;

    // The file for a path below the web folder; empty when the path leaves it.
    static QString webFilePath(const QString &webRoot, const QString &rest);

private:
    const QString mWebRoot;
    StaticFileCache mFiles;
};
