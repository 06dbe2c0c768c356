/*
 * Parses the options, starts the server and reports the port it got; a failure at either step is
 * logged and leaves no server behind.
 */
#include "recorder_api.h"

#include "recorder_api_options.h"
#include "recorder_api_server.h"

#include <QtGlobal>

#include <cstdio>

bool start_recorder_api(QObject *parent, const QStringList &args)
{
    recorder_api_options options;
    QString error;
    if (!parse_recorder_api_options(args, &options, &error)) {
        qCritical().noquote() << "recorder api:" << error;
        return false;
    }
    auto *server = new recorder_api_server(options, parent);
    if (!server->start()) {
        qCritical("recorder api: cannot listen on 127.0.0.1:%d", options.port);
        delete server;
        return false;
    }
    std::printf("recorder api port %d\n", server->port());
    // Output to a pipe is buffered, so without the flush a program waiting for the port would not
    // see it.
    std::fflush(stdout);
    qInfo("recorder api listening on 127.0.0.1:%d", server->port());
    return true;
}
