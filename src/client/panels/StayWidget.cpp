/*
 * Registers the stay panel under MODULE_STAY and leaves reading its configuration to the area
 * loader shared with the violation panel.
 */
#include "StayWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kStayModule = {MODULE_STAY, &createPanelModule<StayWidget>};

StayWidget::StayWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_STAY, LUMI_MODULE_CHECK_TEXT(MODULE_STAY))
{
    setObjectName("StayWidget");
}

bool StayWidget::configFromJson(const QJsonObject &data)
{
    return loadVersion2Areas(data, 0);
}
