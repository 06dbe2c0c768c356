#include "HttpHandler.h"

#include "ClientMgr.h"
#include "MimeTypeTable.h"

#include <client/app/system_util.h>
#include <platform/httpkit/HttpReply.h>
#include <platform/httpkit/HttpRequest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString HttpHandler::webFilePath(const QString &webRoot, const QString &rest)
{
    if (rest.contains(QChar(0)))
        return QString();
    QString relative = rest;
    relative.replace('\\', '/');
    const QString root = QDir::cleanPath(webRoot);
    const QString file = QDir::cleanPath(root + "/" + relative);
    if (file != root && !file.startsWith(root + "/"))
        return QString();
    return file;
}

void HttpHandler::service(HttpRequest &request, HttpReply &response)
{
    if (request.getMethod() == "OPTIONS") {
        response.setStatus(200, "200 OK");
        response.setHeader("Content-Type", "application/json");
        response.write("200 OK", true);
        return;
    }
    // A NUL byte would cut the name short; no file name holds one.
    const QByteArray decoded = request.getPath();
    QString path = decoded.contains('\0') ? QString(QChar(0))
                                          : QString::fromUtf8(decoded.constData(), decoded.size());
    int slashes = 0;
    while (slashes < path.size() && path[slashes] == '/')
        ++slashes;
    path.remove(0, slashes);

    if (path.startsWith(QLatin1String("playcontrol"))) {
        const QString reply = ClientMgr::instance()->handleRequest(
            QString::fromUtf8(request.getBody()), QString::fromUtf8(request.getHeader("origin")));
        response.setStatus(200, "OK");
        response.setHeader("Content-Type", "application/json");
        response.write(reply.toUtf8(), true);
        return;
    }

    // The program's folder stays where it is; looking it up costs a system
    // call per request.
    static const QString webRoot = system_util::instance()->exe_dir() + "/../web/";
    qDebug().noquote() << webRoot + path;
    const QString file = webFilePath(webRoot, path);
    const QFileInfo info(file);
    if (!file.isEmpty() && info.exists()) {
        response.setStatus(200, "OK");
        const QByteArray type = contentTypeFor(file);
        if (!type.isEmpty())
            response.setHeader("Content-Type", type);
        QFile f(file);
        QByteArray body;
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            body = f.readAll();
        response.write(body, true);
        return;
    }
    response.setStatus(404, "Not Found");
    response.write("File not found", true);
}
