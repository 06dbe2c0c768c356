#include "LensWidget.h"

#include "module_reply.h"

#include <client/app/process_end.h>

#include <QDebug>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new LensWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kLensModule = {MODULE_LENS, &createModule};

LensWidget::LensWidget(QWidget *parent) : ConfigWidget(parent)
{
    setObjectName("LensWidget");
}

QJsonObject LensWidget::handleRequest(const QJsonObject &request)
{
    LUMI_ASSERT(request.value("Module").toInt(MODULE_UNKNOW) == MODULE_LENS);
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
