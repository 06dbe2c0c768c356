#include "ClientMgr.h"
#include "HttpServer.h"
#include "SingleInstance.h"
#include "client_endings.h"
#include "plugin_version.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Held, never released, for the life of the process.
    static SingleInstance single("SingleLumiscopeServer");
    if (!single.create()) {
        qCritical("The program is already running");
        return -1;
    }
    load_version();
    // A page or a client that goes away mid-write must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    // Asked to end, the service ends its clients first.
    client_endings::install();
    QCoreApplication app(argc, argv);
    ClientMgr::instance();
    HttpServer server;
    const bool http = server.startHttp();
    const bool https = server.startHttps();
    if (!http && !https) {
        qCritical("Start http and https failed, exit program.");
        return -1;
    }
    return app.exec();
}
