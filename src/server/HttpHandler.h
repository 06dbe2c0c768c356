#pragma once

#include <platform/httpkit/HttpRequestHandler.h>

#include <QString>

// Routes every request of both listeners: pre-flights are answered at once,
// "playcontrol" goes to the command dispatcher, anything else is a file of
// the web folder.
class HttpHandler : public HttpRequestHandler
{
public:
    void service(HttpRequest &request, HttpReply &response) override;

    // The file for a path below the web folder; empty when the path leaves it.
    static QString webFilePath(const QString &webRoot, const QString &rest);
};
