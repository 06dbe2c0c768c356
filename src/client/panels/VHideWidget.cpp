#include "VHideWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kVHideModule = {MODULE_VHIDE, &createPanelModule<VHideWidget>};

VHideWidget::VHideWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_VHIDE, LUMI_MODULE_CHECK_TEXT(MODULE_VHIDE))
{
    setObjectName("VHideWidget");
    // 1001 reports one area, so the mouse keeps no more than that.
    setMaxCount(1);
}
