#include "AbsentWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kAbsentModule = {MODULE_ABSENT, &createPanelModule<AbsentWidget>};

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
    if (!areaEntriesWithinLimits(entries, count))
        return false;
    QVector<int> scales(count, 0);
    for (int i = 0; i < count && i < entries.size(); ++i)
        scales[i] = entries.at(i).toObject().value("Scale").toInt(0);
    const QVector<QVector<ratio_point>> areas = fractionAreas(entries, count);
    if (!regionsWithinLimits(areas))
        return false;
    setRegions(areas, data.value("SupportPointNum").toInt(0));
    setSizeBoxScales(scales);
    return true;
}

bool AbsentWidget::handleCommand(int command, const QJsonObject &data, QJsonObject &reply)
{
    return handleAreaCommand(command, data) || AreaRuleWidget::handleCommand(command, data, reply);
}
