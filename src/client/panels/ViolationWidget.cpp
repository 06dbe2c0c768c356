/*
 * Registers the violation panel under MODULE_VIOLATION and loads its areas through the base's
 * loader, passing 1 where the stay panel passes 0.
 */
#include "ViolationWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kViolationModule = {MODULE_VIOLATION, &createPanelModule<ViolationWidget>};

ViolationWidget::ViolationWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_VIOLATION, LUMI_MODULE_CHECK_TEXT(MODULE_VIOLATION))
{
    setObjectName("ViolationWidget");
}

bool ViolationWidget::configFromJson(const QJsonObject &data)
{
    return loadVersion2Areas(data, 1);
}
