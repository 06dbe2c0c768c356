#include "ScanCodeWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new ScanCodeWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kScanCodeModule = {MODULE_SCAN_CODE, &createModule};

ScanCodeWidget::ScanCodeWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_SCAN_CODE, LUMI_MODULE_CHECK_TEXT(MODULE_SCAN_CODE))
{
    setObjectName("ScanCodeWidget");
    // 1001 reports one area, so the mouse keeps no more than that.
    setMaxCount(1);
}
