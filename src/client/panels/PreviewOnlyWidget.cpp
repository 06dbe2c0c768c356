#include "PreviewOnlyWidget.h"

#include "module_check.h"
#include "module_reply.h"
#include "start_channel.h"

#include <QDebug>

PreviewOnlyWidget::PreviewOnlyWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : ConfigWidget(parent), mModuleType(moduleType), mTypeCheck(typeCheck)
{}

QJsonObject PreviewOnlyWidget::handleRequest(const QJsonObject &request)
{
    checkModuleType(request, mModuleType, mTypeCheck);
    QJsonObject reply = moduleReply(request);
    const QJsonObject data = request.value("Data").toObject();
    const int command = request.value("Command").toInt(1002);
    switch (command) {
    case 100:
        reply.insert("Result", start(startChannel(data)) ? 0 : -1);
        break;
    case 101:
        stop();
        break;
    default:
        qDebug("Unknow cmd %d.", command);
        return QJsonObject();
    }
    return reply;
}
