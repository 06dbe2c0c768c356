#include "StayWidget.h"

#include "module_check.h"

#include <algorithm>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new StayWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kStayModule = {MODULE_STAY, &createModule};

StayWidget::StayWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_STAY, LUMI_MODULE_CHECK_TEXT(MODULE_STAY))
{
    setObjectName("StayWidget");
}

bool StayWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    const QJsonArray entries = data.value("Areas").toArray();
    setRegions(fractionAreas(entries, std::max(1, int(entries.size()))),
               data.value("SupportPointNum").toInt(0));
    return true;
}
