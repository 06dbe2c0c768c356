/*
 * Registers a panel that adds only its module type and object name to PreviewOnlyWidget.
 */
#include "VLostWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kVLostModule = {MODULE_VLOST, &createPanelModule<VLostWidget>};

VLostWidget::VLostWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_VLOST, LUMI_MODULE_CHECK_TEXT(MODULE_VLOST))
{
    setObjectName("VLostWidget");
}
