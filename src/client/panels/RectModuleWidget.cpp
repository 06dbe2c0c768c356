/*
 * Joins the rectangle drawer to the module commands: a fixed table names the commands it answers,
 * and the overrides pass clearing, loading and saving to the drawer.
 */
#include "RectModuleWidget.h"

RectModuleWidget::RectModuleWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : RectDrawerWidget(parent), PanelModule(this, moduleType, typeCheck)
{}

PanelModule::CommandTable RectModuleWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},          {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},          {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

void RectModuleWidget::clearDrawing()
{
    clearRects();
}

// No rectangle is current here, so all of them go.
void RectModuleWidget::clearCurrent()
{
    clearRects();
}

// A load without "Area" also succeeds and leaves the panel empty.
bool RectModuleWidget::loadConfig(const QJsonObject &data)
{
    areaFromJson(data);
    return true;
}

QJsonObject RectModuleWidget::saveConfig()
{
    return areaToJson();
}
