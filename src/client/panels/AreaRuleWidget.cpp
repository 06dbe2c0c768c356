/*
 * Gives area panels a common command table and a loader that turns JSON areas into fractional
 * polygons. loadVersion2Areas() checks the version, the raw entries and the parsed regions in
 * turn, and setRegions() is reached only when all of them pass.
 */
#include "AreaRuleWidget.h"

#include "page_fraction.h"
#include "panel_limits.h"

#include <algorithm>

AreaRuleWidget::AreaRuleWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : RegionModuleWidget(parent, true, moduleType, typeCheck)
{}

PanelModule::CommandTable AreaRuleWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},          {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},          {CMD_FULL_AREA, &onFullArea},
        {CMD_SET_CONFIG, &onSetConfig}, {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

void AreaRuleWidget::onFullArea(PanelModule &module, const QJsonObject &, QJsonObject &)
{
    // The handler is static and receives the base type so that it fits a command row. The cast
    // holds only while the row is used in tables of AreaRuleWidget and its subclasses.
    static_cast<AreaRuleWidget &>(module).setFullRegion();
}

QVector<QVector<ratio_point>> AreaRuleWidget::fractionAreas(const QJsonArray &entries, int count)
{
    QVector<QVector<ratio_point>> areas(count);
    for (int i = 0; i < count && i < entries.size(); ++i) {
        const QJsonArray points = entries.at(i).toObject().value("Area").toArray();
        for (const QJsonValue &v : points) {
            const QJsonArray xy = v.toArray();
            // QJsonArray::at() gives an undefined value past the end, so a point with too few
            // numbers is still added, and pageFraction() decides its coordinates.
            areas[i].append(ratio_point(pageFraction(xy.at(0)), pageFraction(xy.at(1))));
        }
    }
    return areas;
}

bool AreaRuleWidget::loadVersion2Areas(const QJsonObject &data, int count)
{
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    const QJsonArray entries = data.value("Areas").toArray();
    if (!areaEntriesWithinLimits(entries, count))
        return false;
    const QVector<QVector<ratio_point>> areas =
        fractionAreas(entries, count > 0 ? count : std::max(1, int(entries.size())));
    if (!regionsWithinLimits(areas))
        return false;
    setRegions(areas, data.value("SupportPointNum").toInt(0));
    return true;
}
