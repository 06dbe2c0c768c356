/*
 * Loads and saves the line-crossing rule and lists the page commands the panel answers. A load is
 * parsed into a local record first, then replaces the version, the side records and the regions in
 * that order. Records in mDirections and lines in mAreas are paired by index, both here and in the
 * drawing code, which reads mVersion to decide what the points of a record mean.
 */
#include "VirtualLineWidget.h"

#include "module_check.h"
#include "page_point.h"
#include "panel_module_factory.h"

#include <client/overlay/ratio_geometry.h>

#include <QDebug>
#include <QJsonArray>

const module_descriptor kVirtualLineModule = {MODULE_VIRTUALLINE,
                                              &createPanelModule<VirtualLineWidget>};

VirtualLineWidget::VirtualLineWidget(QWidget *parent)
    : RegionModuleWidget(parent, false, MODULE_VIRTUALLINE,
                         LUMI_MODULE_CHECK_TEXT(MODULE_VIRTUALLINE))
{
    setObjectName("VirtualLineWidget");
}

PanelModule::CommandTable VirtualLineWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_SWITCH_DIRECTION,
         [](PanelModule &module, const QJsonObject &, QJsonObject &) {
             // The cast holds because this row stands only in the table that VirtualLineWidget
             // itself returns.
             static_cast<VirtualLineWidget &>(module).flipDirection();
         }},
        {CMD_SELECT_AREA, &onSelectArea},
        {CMD_SET_SCALE, &onSetScale},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

bool VirtualLineWidget::configFromJson(const QJsonObject &data)
{
    // Read whole before anything is cleared, so that a refused load leaves
    // the drawing and the version as they were.
    direction_rule_load load;
    if (!readDirectionRule(data, &load))
        return false;
    clearRegions();
    mVersion = load.version;
    qDebug() << "Version: " << mVersion;
    // One fresh record per line, so sides and label ids of the former lines cannot carry over.
    mDirections = QVector<VirtualLineDirection>(load.regions.size());
    for (int i = 0; i < load.regions.size(); ++i) {
        const QJsonObject &entry = load.entries.at(i);
        if (entry.contains("PointA"))
            mDirections[i].p0 = pagePoint(entry.value("PointA"));
        // In Version 2 this tip only chooses a side: regionsChanged, when keeping loaded sides,
        // replaces it with the nearer of the two computed points.
        if (entry.contains("PointB"))
            mDirections[i].p1 = pagePoint(entry.value("PointB"));
    }
    // A Version 2 line is always two points.
    setRegions(load.regions, mVersion == 1 ? load.maxPoints : 2);
    setSizeBoxScales(load.scales);
    return true;
}

QJsonObject VirtualLineWidget::configToJson() const
{
    QJsonArray areas;
    for (int i = 0; i < mAreas.size(); ++i) {
        QJsonArray points;
        for (const ratio_point &p : mAreas.at(i))
            points.append(pagePointJson(p));
        QJsonObject entry{{"Area", points}};
        // Every area reports its sides; one never set, or cleared, is 0.
        if (i < mDirections.size()) {
            // Version 2 leaves PointA out, since p0 is then the line's middle, which
            // regionsChanged works out from the line itself.
            if (mVersion == 1)
                entry.insert("PointA", pagePointJson(mDirections.at(i).p0));
            entry.insert("PointB", pagePointJson(mDirections.at(i).p1));
        }
        areas.append(entry);
    }
    return QJsonObject{{"Areas", areas}};
}
