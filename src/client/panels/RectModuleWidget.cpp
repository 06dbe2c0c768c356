#include "RectModuleWidget.h"

RectModuleWidget::RectModuleWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : RectDrawerWidget(parent), PanelModule(this, moduleType, typeCheck)
{}

void RectModuleWidget::clearDrawing()
{
    clearRects();
}

void RectModuleWidget::clearCurrent()
{
    clearRects();
}

bool RectModuleWidget::loadConfig(const QJsonObject &data)
{
    areaFromJson(data);
    return true;
}

QJsonObject RectModuleWidget::saveConfig()
{
    return areaToJson();
}
