#include "ViolationWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new ViolationWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kViolationModule = {MODULE_VIOLATION, &createModule};

ViolationWidget::ViolationWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_VIOLATION, LUMI_MODULE_CHECK_TEXT(MODULE_VIOLATION))
{
    setObjectName("ViolationWidget");
}

bool ViolationWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    setRegions(fractionAreas(data.value("Areas").toArray(), 1),
               data.value("SupportPointNum").toInt(0));
    return true;
}
