#include "AbsentWidget.h"

#include "module_check.h"

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new AbsentWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kAbsentModule = {MODULE_ABSENT, &createModule};

AbsentWidget::AbsentWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_ABSENT, LUMI_MODULE_CHECK_TEXT(MODULE_ABSENT))
{
    setObjectName("AbsentWidget");
    mLogRequests = true;
}

bool AbsentWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 1 && version != 2) {
        refuseVersion(version);
        return false;
    }
    const int count = version == 1 ? 4 : 1;
    const QJsonArray entries = data.value("Areas").toArray();
    QVector<int> scales(count, 0);
    for (int i = 0; i < count && i < entries.size(); ++i)
        scales[i] = entries.at(i).toObject().value("Scale").toInt(0);
    setRegions(fractionAreas(entries, count), data.value("SupportPointNum").toInt(0));
    setSizeBoxScales(scales);
    return true;
}

bool AbsentWidget::handleCommand(int command, const QJsonObject &data, QJsonObject &reply)
{
    return handleAreaCommand(command, data) || AreaRuleWidget::handleCommand(command, data, reply);
}
