#include "PanelModule.h"

#include "ConfigWidget.h"
#include "module_check.h"
#include "module_reply.h"
#include "start_channel.h"

#include <QDebug>

PanelModule::PanelModule(ConfigWidget *panel, int moduleType, const char *typeCheck)
    : mPanel(panel), mModuleType(moduleType), mTypeCheck(typeCheck)
{}

QJsonObject PanelModule::handleRequest(const QJsonObject &request)
{
    checkModuleType(request, mModuleType, mTypeCheck);
    if (mLogRequests)
        qDebug() << request;
    QJsonObject reply = moduleReply(request);
    const QJsonObject data = request.value("Data").toObject();
    const int command = request.value("Command").toInt(1002);
    switch (command) {
    case 100:
        clearDrawing();
        reply.insert("Result", mPanel->start(startChannel(data)) ? 0 : -1);
        break;
    case 101:
        mPanel->stop();
        break;
    case 400:
        clearCurrent();
        break;
    case 1000:
        if (!loadConfig(data))
            reply.insert("Result", -1);
        break;
    case 1001:
        reply.insert("Data", saveConfig());
        break;
    default:
        if (!handleCommand(command, data, reply)) {
            qDebug("Unknow cmd %d.", command);
            return QJsonObject();
        }
        break;
    }
    return reply;
}

bool PanelModule::handleCommand(int, const QJsonObject &, QJsonObject &)
{
    return false;
}
