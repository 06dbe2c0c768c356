/*
 * Offers the intrusion panel under MODULE_INVASION and leaves all but the area count to
 * AreaRuleWidget.
 */
#include "InvasionWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kInvasionModule = {MODULE_INVASION, &createPanelModule<InvasionWidget>};

InvasionWidget::InvasionWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_INVASION, LUMI_MODULE_CHECK_TEXT(MODULE_INVASION))
{
    setObjectName("InvasionWidget");
}

bool InvasionWidget::configFromJson(const QJsonObject &data)
{
    // The 4 is this rule's number of areas.
    return loadVersion2Areas(data, 4);
}
