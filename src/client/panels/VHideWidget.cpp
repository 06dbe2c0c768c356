#include "VHideWidget.h"

#include "module_reply.h"

#include <client/app/process_end.h>

#include <QDebug>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new VHideWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kVHideModule = {MODULE_VHIDE, &createModule};

VHideWidget::VHideWidget(QWidget *parent) : RectDrawerWidget(parent)
{
    setObjectName("VHideWidget");
    // 1001 reports one area, so the mouse keeps no more than that.
    setMaxCount(1);
}

QJsonObject VHideWidget::handleRequest(const QJsonObject &request)
{
    LUMI_ASSERT(request.value("Module").toInt(MODULE_UNKNOW) == MODULE_VHIDE);
    QJsonObject reply = moduleReply(request);
    const QJsonObject data = request.value("Data").toObject();
    const int command = request.value("Command").toInt(1002);
    switch (command) {
    case 100:
        clearRects();
        reply.insert("Result", start(startChannel(data)) ? 0 : -1);
        break;
    case 101:
        stop();
        break;
    case 400:
        clearRects();
        break;
    case 1000:
        areaFromJson(data);
        break;
    case 1001:
        reply.insert("Data", areaToJson());
        break;
    default:
        qDebug("Unknow cmd %d.", command);
        return QJsonObject();
    }
    return reply;
}
