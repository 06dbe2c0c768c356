#include "AreaRuleWidget.h"

#include "module_check.h"
#include "module_reply.h"
#include "page_fraction.h"

#include <QDebug>

AreaRuleWidget::AreaRuleWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : RegionDrawerWidget(parent, true), mModuleType(moduleType), mTypeCheck(typeCheck)
{}

QJsonObject AreaRuleWidget::handleRequest(const QJsonObject &request)
{
    checkModuleType(request, mModuleType, mTypeCheck);
    if (mLogRequests)
        qDebug() << request;
    QJsonObject reply = moduleReply(request);
    const QJsonObject data = request.value("Data").toObject();
    const int command = request.value("Command").toInt(1002);
    switch (command) {
    case 100:
        clearRegions();
        reply.insert("Result", start(startChannel(data)) ? 0 : -1);
        break;
    case 101:
        stop();
        break;
    case 400:
        clearCurrentRegion();
        break;
    case 401:
        setFullRegion();
        break;
    case 1000:
        reply.insert("Result", configFromJson(data) ? 0 : -1);
        break;
    case 1001:
        reply.insert("Data", configToJson());
        break;
    default:
        if (!handleCommand(command, data)) {
            qDebug("Unknow cmd %d.", command);
            return QJsonObject();
        }
        break;
    }
    return reply;
}

QJsonObject AreaRuleWidget::configToJson() const
{
    return regionsToJson();
}

bool AreaRuleWidget::handleCommand(int, const QJsonObject &)
{
    return false;
}

QVector<QVector<ratio_point>> AreaRuleWidget::fractionAreas(const QJsonArray &entries, int count)
{
    QVector<QVector<ratio_point>> areas(count);
    for (int i = 0; i < count && i < entries.size(); ++i) {
        const QJsonArray points = entries.at(i).toObject().value("Area").toArray();
        for (const QJsonValue &v : points) {
            const QJsonArray xy = v.toArray();
            areas[i].append(ratio_point(pageFraction(xy.at(0)), pageFraction(xy.at(1))));
        }
    }
    return areas;
}

void AreaRuleWidget::refuseVersion(int version)
{
    qCritical("version %d is not support.", version);
}
