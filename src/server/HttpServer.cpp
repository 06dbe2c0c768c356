/*
 * Sets up a plain and a TLS listener that differ in settings group, port and certificate files but
 * use the same kind of handler. The constructor only builds the objects; startHttp and startHttps
 * hand a listener to its thread, and either can be called without the other. From then on the
 * thread is the one to delete the listener, which is why the destructor forgets its own pointer
 * first.
 */
#include "HttpServer.h"

#include "HttpHandler.h"

#include <client/common/process_end.h>
#include <client/common/system_util.h>
#include <platform/httpkit/HttpListener.h>
#include <platform/httpkit/HttpListenerThread.h>

#include <QSettings>

const char HttpServer::kOrganisation[] = "Kuvo 2023";
const char HttpServer::kHttpApplication[] = "HttpServer";
const char HttpServer::kHttpsApplication[] = "HttpsServer";

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    mHttpSettings = createSettings(false);
    mHttpsSettings = createSettings(true);
    mHttpHandler = new HttpHandler;
    mHttpsHandler = new HttpHandler;
    mHttpListener = new HttpListener(mHttpSettings, mHttpHandler);
    mHttpsListener = new HttpListener(mHttpsSettings, mHttpsHandler);
    LUMI_ASSERT(mHttpSettings && mHttpsSettings && mHttpListener && mHttpsListener);
}

HttpServer::~HttpServer()
{
    // A listener that listens is deleted by its thread; the others here.
    if (mHttpThread)
        mHttpListener = nullptr;
    if (mHttpsThread)
        mHttpsListener = nullptr;
    // Ending the threads comes before the deletes below: the listeners were given the handlers and
    // settings by pointer and must be gone first.
    mHttpThread.reset();
    mHttpsThread.reset();
    delete mHttpListener;
    delete mHttpsListener;
    delete mHttpHandler;
    delete mHttpsHandler;
    delete mHttpSettings;
    delete mHttpsSettings;
}

QSettings *HttpServer::createSettings(bool tls)
{
    // The two application names give each listener its own group, so clearing one leaves the
    // other's values.
    auto *s = new QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                            tls ? kHttpsApplication : kHttpApplication);
    // Rewritten at every start: stored edits have no effect.
    s->clear();
    // The loopback address: only programs on this machine can connect.
    s->setValue("host", "127.0.0.1");
    s->setValue("port", tls ? 10031 : 10021);
    s->setValue("path", ".");
    s->setValue("minThread", 1);
    s->setValue("maxThread", 2);
    s->setValue("cleanupInterval", 60000);
    s->setValue("readTimeout", 60000);
    s->setValue("maxRequestSize", 16000);
    s->setValue("maxMultiPartSize", 10000000);
    if (tls) {
        const QString ssl = system_util::instance()->exe_dir() + "/../resource/" + "/ssl/";
        s->setValue("sslKeyFile", ssl + "self.key");
        s->setValue("sslCertFile", ssl + "self.crt");
        s->setValue("verifyPeer", false);
    }
    s->sync();
    return s;
}

bool HttpServer::startHttp()
{
    // The thread is made once; a repeated call hands the listener to the same one.
    if (!mHttpThread)
        mHttpThread.reset(new HttpListenerThread("http-listen"));
    return mHttpThread->listen(mHttpListener);
}

bool HttpServer::startHttps()
{
    if (!mHttpsThread)
        mHttpsThread.reset(new HttpListenerThread("https-listen"));
    return mHttpsThread->listen(mHttpsListener);
}
