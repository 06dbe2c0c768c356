#include "LensWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new LensWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kLensModule = {MODULE_LENS, &createModule};

LensWidget::LensWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_LENS, LUMI_MODULE_CHECK_TEXT(MODULE_LENS))
{
    setObjectName("LensWidget");
}
