/*
 * Turns an HTTP request into a reply in two stages. serviceAtOnce answers pre-flights and web
 * files itself and returns false for a command path; service is the stage for those, passing the
 * body and the Origin header to ClientMgr and sending its reply text back as JSON. Both take the
 * path from relativePath and ask isCommand, so they agree on which requests are commands.
 */
#include "HttpHandler.h"

#include "ClientMgr.h"

#include <client/common/system_util.h>
#include <platform/httpkit/HttpReply.h>
#include <platform/httpkit/HttpRequest.h>

#include <QDebug>
#include <QDir>

namespace {

// The path below the root: leading slashes gone, a NUL kept as a NUL so
// the file look-up refuses it (no file name holds one).
QString relativePath(const HttpRequest &request)
{
    const QByteArray decoded = request.getPath();
    QString path = decoded.contains('\0') ? QString(QChar(0))
                                          : QString::fromUtf8(decoded.constData(), decoded.size());
    int slashes = 0;
    while (slashes < path.size() && path[slashes] == '/')
        ++slashes;
    path.remove(0, slashes);
    return path;
}

bool isCommand(const QString &path)
{
    // A prefix test: "playcontrol/x" and "playcontrol2" count as commands too, so a web file whose
    // path starts this way is not served.
    return path.startsWith(QLatin1String("playcontrol"));
}

} // namespace

// mWebRoot is declared before mFiles and so is set first; the cache is built from it.
HttpHandler::HttpHandler()
    : mWebRoot(system_util::instance()->exe_dir() + "/../web/"), mFiles(mWebRoot)
{}

QString HttpHandler::webFilePath(const QString &webRoot, const QString &rest)
{
    if (rest.contains(QChar(0)))
        return QString();
    QString relative = rest;
    // Backslashes become slashes first, so that cleanPath also resolves ".." steps written with
    // them.
    relative.replace('\\', '/');
    const QString root = QDir::cleanPath(webRoot);
    const QString file = QDir::cleanPath(root + "/" + relative);
    // The slash after root matters: with root /a/web, "../web2/x" cleans to /a/web2/x, which
    // starts with /a/web but not with /a/web/.
    if (file != root && !file.startsWith(root + "/"))
        return QString();
    return file;
}

bool HttpHandler::serviceAtOnce(HttpRequest &request, HttpReply &response)
{
    if (request.getMethod() == "OPTIONS") {
        response.setStatus(200, "200 OK");
        response.setHeader("Content-Type", "application/json");
        response.write("200 OK", true);
        return true;
    }
    const QString path = relativePath(request);
    // A command may wait for a client: it takes a connection thread.
    if (isCommand(path))
        return false;
    qDebug().noquote() << mWebRoot + path;
    const StaticFileCache::File file = mFiles.lookup(path);
    if (file.found) {
        response.setStatus(200, "OK");
        if (!file.type.isEmpty())
            response.setHeader("Content-Type", file.type);
        response.write(file.body, true);
        return true;
    }
    response.setStatus(404, "Not Found");
    response.write("File not found", true);
    return true;
}

void HttpHandler::service(HttpRequest &request, HttpReply &response)
{
    const QString path = relativePath(request);
    if (!isCommand(path)) {
        // Files are answered in the listener's thread only.
        response.setStatus(404, "Not Found");
        response.write("File not found", true);
        return;
    }
    const QString reply = ClientMgr::instance()->handleRequest(
        QString::fromUtf8(request.getBody()), QString::fromUtf8(request.getHeader("origin")));
    response.setStatus(200, "OK");
    response.setHeader("Content-Type", "application/json");
    response.write(reply.toUtf8(), true);
}
