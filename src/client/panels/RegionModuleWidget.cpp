/*
 * Binds the region drawer to the module commands and holds the reading that direction rules share.
 * Loading and saving go through configFromJson() and configToJson(), where a derived panel
 * supplies its own format. readDirectionRule() fills a separate load object without touching the
 * panel, so a caller can leave the drawing alone until it returns true.
 */
#include "RegionModuleWidget.h"

#include "page_point.h"
#include "panel_limits.h"

#include <QDebug>

#include <algorithm>

RegionModuleWidget::RegionModuleWidget(QWidget *parent, bool closed, int moduleType,
                                       const char *typeCheck)
    : RegionDrawerWidget(parent, closed), PanelModule(this, moduleType, typeCheck)
{}

QJsonObject RegionModuleWidget::configToJson() const
{
    return regionsToJson();
}

void RegionModuleWidget::clearDrawing()
{
    clearRegions();
}

void RegionModuleWidget::clearCurrent()
{
    clearCurrentRegion();
}

bool RegionModuleWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject RegionModuleWidget::saveConfig()
{
    return configToJson();
}

// A missing or non-integer "AreaId" selects area 0. The cast needs a module that is a
// RegionModuleWidget.
void RegionModuleWidget::onSelectArea(PanelModule &module, const QJsonObject &data, QJsonObject &)
{
    static_cast<RegionModuleWidget &>(module).selectRegion(data.value("AreaId").toInt(0));
}

void RegionModuleWidget::onSetScale(PanelModule &module, const QJsonObject &data, QJsonObject &)
{
    static_cast<RegionModuleWidget &>(module).setSizeBoxScale(data.value("Scale").toInt(0));
}

void RegionModuleWidget::refuseVersion(int version)
{
    qCritical("version %d is not support.", version);
}

bool RegionModuleWidget::areaEntriesWithinLimits(const QJsonArray &entries, int count)
{
    // A positive count skips this test and ignores the entries past it: with count 4 and six
    // entries, four are checked.
    if (count == 0 && !withinPanelLimit("areas", entries.size(), kMaxAreas))
        return false;
    const int used = count == 0 ? int(entries.size()) : std::min(count, int(entries.size()));
    for (int i = 0; i < used; ++i) {
        const qsizetype points = entries.at(i).toObject().value("Area").toArray().size();
        if (!withinPanelLimit("points in an area", points, kMaxAreaPoints))
            return false;
    }
    return true;
}

// A missing "Version" reads as 0 and is refused. load is partly filled even on false, so the
// caller must discard it then.
bool RegionModuleWidget::readDirectionRule(const QJsonObject &data, direction_rule_load *load)
{
    load->version = data.value("Version").toInt(0);
    load->maxPoints = data.value("SupportPointNum").toInt(0);
    if (load->version != 1 && load->version != 2) {
        refuseVersion(load->version);
        return false;
    }
    const int count = load->version == 1 ? 4 : 1;
    // Sized by version, not by entries, so an area without an entry still exists and can be drawn:
    // Version 1 with two entries gives four regions, entryCount 2, and scale 0 for the last two.
    load->regions = QVector<QVector<ratio_point>>(count);
    load->scales = QVector<int>(count, 0);
    load->entries = QVector<QJsonObject>(count);
    const QJsonArray entries = data.value("Areas").toArray();
    if (!areaEntriesWithinLimits(entries, count))
        return false;
    load->entryCount = std::min(count, int(entries.size()));
    for (int i = 0; i < load->entryCount; ++i) {
        load->entries[i] = entries.at(i).toObject();
        load->regions[i] = pagePoints(load->entries.at(i).value("Area").toArray());
        load->scales[i] = load->entries.at(i).value("Scale").toInt(0);
    }
    return regionsWithinLimits(load->regions);
}
