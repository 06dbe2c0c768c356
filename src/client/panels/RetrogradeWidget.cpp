#include "RetrogradeWidget.h"

#include "module_check.h"
#include "page_point.h"
#include "panel_module_factory.h"

#include <client/overlay/ratio_geometry.h>

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <climits>

namespace {

// "DetectLineId" is 1-based; the page may send any int, so keep the step
// below it from overflowing.
int detectEdgeOf(const QJsonObject &entry)
{
    const qint64 id = entry.value("DetectLineId").toInt(0);
    return int(std::max<qint64>(id - 1, INT_MIN));
}

} // namespace

const module_descriptor kRetrogradeModule = {MODULE_RETROGRADE,
                                             &createPanelModule<RetrogradeWidget>};

RetrogradeWidget::RetrogradeWidget(QWidget *parent)
    : RegionModuleWidget(parent, true, MODULE_RETROGRADE, LUMI_MODULE_CHECK_TEXT(MODULE_RETROGRADE))
{
    setObjectName("RetrogradeWidget");
}

PanelModule::CommandTable RetrogradeWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_FULL_AREA,
         [](PanelModule &module, const QJsonObject &, QJsonObject &reply) {
             auto &self = static_cast<RetrogradeWidget &>(module);
             if (self.mVersion != 2) {
                 qCritical("mVersion %d not support draw full.", self.mVersion);
                 reply = QJsonObject();
                 return;
             }
             self.setFullRegion();
         }},
        {CMD_SWITCH_DIRECTION,
         [](PanelModule &module, const QJsonObject &, QJsonObject &) {
             static_cast<RetrogradeWidget &>(module).switchDetectLine(true);
         }},
        {CMD_SELECT_AREA, &onSelectArea},
        {CMD_SET_SCALE, &onSetScale},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

bool RetrogradeWidget::configFromJson(const QJsonObject &data)
{
    qDebug() << data;
    // Read whole before anything is cleared, so that a refused load leaves
    // the drawing and the version as they were.
    direction_rule_load load;
    if (!readDirectionRule(data, &load))
        return false;
    clearRegions();
    mVersion = load.version;
    mDirections = QVector<RetrogradeDirection>(load.regions.size());
    for (int i = 0; i < load.regions.size(); ++i) {
        QVector<ratio_point> &points = load.regions[i];
        if (mVersion == 1) {
            if (i < load.entryCount)
                mDirections[i].places = std::min(2, int(points.size()));
            // The arrow's two points come first, then the polygon.
            if (!points.isEmpty())
                mDirections[i].start = points.takeFirst();
            if (!points.isEmpty())
                mDirections[i].end = points.takeFirst();
        }
        if (i < load.entryCount)
            mDirections[i].detectEdge = detectEdgeOf(load.entries.at(i));
    }
    setRegions(load.regions, load.maxPoints);
    setSizeBoxScales(load.scales);
    qDebug() << data;
    return true;
}

QJsonObject RetrogradeWidget::configToJson() const
{
    QJsonArray areas;
    for (int i = 0; i < mAreas.size(); ++i) {
        QJsonArray points;
        const bool hasDirection = i < mDirections.size();
        if (mVersion == 1 && hasDirection) {
            // The arrow's places lead the polygon, also when they were never
            // set; a loaded entry without a polygon comes back as it came.
            const RetrogradeDirection &rec = mDirections.at(i);
            const int places = mAreas.at(i).isEmpty() ? rec.places : 2;
            if (places > 0)
                points.append(pagePointJson(rec.start));
            if (places > 1)
                points.append(pagePointJson(rec.end));
        }
        for (const ratio_point &p : mAreas.at(i))
            points.append(pagePointJson(p));
        QJsonObject entry{{"Area", points}};
        if (mVersion == 2 && hasDirection)
            entry.insert("DetectLineId", mDirections.at(i).detectEdge + 1);
        areas.append(entry);
    }
    const QJsonObject config{{"Areas", areas}};
    qDebug() << config;
    return config;
}

void RetrogradeWidget::clearCurrent()
{
    clearCurrentRegion();
    // An emptied area has no direction to report either.
    if (mCurrentArea >= 0 && mCurrentArea < mDirections.size()) {
        mDirections[mCurrentArea].start = ratio_point();
        mDirections[mCurrentArea].end = ratio_point();
        mDirections[mCurrentArea].places = 2;
    }
}
