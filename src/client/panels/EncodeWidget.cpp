#include "EncodeWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new EncodeWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kEncodeModule = {MODULE_ENCODE, &createModule};

EncodeWidget::EncodeWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_ENCODE, LUMI_MODULE_CHECK_TEXT(MODULE_ENCODE))
{
    setObjectName("EncodeWidget");
}
