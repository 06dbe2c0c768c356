#include "InvasionWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new InvasionWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kInvasionModule = {MODULE_INVASION, &createModule};

InvasionWidget::InvasionWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_INVASION, LUMI_MODULE_CHECK_TEXT(MODULE_INVASION))
{
    setObjectName("InvasionWidget");
}

bool InvasionWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    setRegions(fractionAreas(data.value("Areas").toArray(), 4),
               data.value("SupportPointNum").toInt(0));
    return true;
}
