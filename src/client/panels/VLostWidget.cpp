#include "VLostWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new VLostWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kVLostModule = {MODULE_VLOST, &createModule};

VLostWidget::VLostWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_VLOST, LUMI_MODULE_CHECK_TEXT(MODULE_VLOST))
{
    setObjectName("VLostWidget");
}
