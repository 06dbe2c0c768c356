/*
 * Answers a request of the page: checks the module type, logs if the module asked for it, prepares
 * the reply and runs the table row whose command matches. The shared handlers turn a command into
 * calls of the module's virtual hooks and of the panel's start and stop.
 */
#include "PanelModule.h"

#include "ConfigWidget.h"
#include "module_check.h"
#include "module_reply.h"
#include "start_channel.h"

#include <QDebug>
#include <QJsonDocument>

PanelModule::PanelModule(ConfigWidget *panel, int moduleType, const char *typeCheck)
    : mPanel(panel), mModuleType(moduleType), mTypeCheck(typeCheck)
{}

QJsonObject PanelModule::handleRequest(const QJsonObject &request)
{
    checkModuleType(request, mModuleType, mTypeCheck);
    if (mLogRequests)
        qDebug() << request;
    if (mRequestTitle)
        qDebug().noquote() << mRequestTitle + QString::fromUtf8(QJsonDocument(request).toJson());
    QJsonObject reply = moduleReply(request);
    const int command = moduleCommand(request);
    const CommandRow *row = commands().find(command);
    if (!row) {
        qDebug("Unknow cmd %d.", command);
        return QJsonObject();
    }
    // A missing "Data" becomes an empty object, so the handlers run on their defaults.
    row->handle(*this, request.value("Data").toObject(), reply);
    return reply;
}

void PanelModule::onStart(PanelModule &module, const QJsonObject &data, QJsonObject &reply)
{
    // Runs before the start and whatever its outcome: a failed start leaves the drawing cleared
    // too.
    module.clearDrawing();
    reply.insert("Result", module.mPanel->start(startChannel(data)) ? 0 : -1);
}

void PanelModule::onStop(PanelModule &module, const QJsonObject &, QJsonObject &)
{
    module.hideDrawing();
    module.mPanel->stop();
}

void PanelModule::onClear(PanelModule &module, const QJsonObject &, QJsonObject &)
{
    module.clearCurrent();
}

void PanelModule::onSetConfig(PanelModule &module, const QJsonObject &data, QJsonObject &reply)
{
    // On success the reply stays as moduleReply built it.
    if (!module.loadConfig(data))
        reply.insert("Result", -1);
}

void PanelModule::onGetConfig(PanelModule &module, const QJsonObject &, QJsonObject &reply)
{
    reply.insert("Data", module.saveConfig());
}
