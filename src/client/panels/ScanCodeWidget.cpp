#include "ScanCodeWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kScanCodeModule = {MODULE_SCAN_CODE, &createPanelModule<ScanCodeWidget>};

ScanCodeWidget::ScanCodeWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_SCAN_CODE, LUMI_MODULE_CHECK_TEXT(MODULE_SCAN_CODE))
{
    setObjectName("ScanCodeWidget");
    // 1001 reports one area, so the mouse keeps no more than that.
    setMaxCount(1);
}
