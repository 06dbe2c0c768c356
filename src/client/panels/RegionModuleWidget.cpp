#include "RegionModuleWidget.h"

#include <QDebug>

RegionModuleWidget::RegionModuleWidget(QWidget *parent, bool closed, int moduleType,
                                       const char *typeCheck)
    : RegionDrawerWidget(parent, closed), PanelModule(this, moduleType, typeCheck)
{}

QJsonObject RegionModuleWidget::configToJson() const
{
    return regionsToJson();
}

void RegionModuleWidget::clearDrawing()
{
    clearRegions();
}

void RegionModuleWidget::clearCurrent()
{
    clearCurrentRegion();
}

bool RegionModuleWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject RegionModuleWidget::saveConfig()
{
    return configToJson();
}

bool RegionModuleWidget::handleAreaCommand(int command, const QJsonObject &data)
{
    switch (command) {
    case 403:
        selectRegion(data.value("AreaId").toInt(0));
        return true;
    case 404:
        setSizeBoxScale(data.value("Scale").toInt(0));
        return true;
    default:
        return false;
    }
}

void RegionModuleWidget::refuseVersion(int version)
{
    qCritical("version %d is not support.", version);
}
