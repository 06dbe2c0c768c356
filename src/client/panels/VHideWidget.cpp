#include "VHideWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new VHideWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kVHideModule = {MODULE_VHIDE, &createModule};

VHideWidget::VHideWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_VHIDE, LUMI_MODULE_CHECK_TEXT(MODULE_VHIDE))
{
    setObjectName("VHideWidget");
    // 1001 reports one area, so the mouse keeps no more than that.
    setMaxCount(1);
}
