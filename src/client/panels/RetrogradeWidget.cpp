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

bool RetrogradeWidget::handleCommand(int command, const QJsonObject &data, QJsonObject &reply)
{
    switch (command) {
    case 401:
        if (mVersion != 2) {
            qCritical("mVersion %d not support draw full.", mVersion);
            reply = QJsonObject();
            return true;
        }
        setFullRegion();
        return true;
    case 402:
        switchDetectLine(true);
        return true;
    default:
        return handleAreaCommand(command, data);
    }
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
            // The arrow's places lead the polygon; without a polygon only
            // the places that were set come back.
            const RetrogradeDirection &rec = mDirections.at(i);
            const bool polygon = !mAreas.at(i).isEmpty();
            const bool end = polygon || !hasZeroDenominator(rec.end);
            if (end || !hasZeroDenominator(rec.start))
                points.append(pagePointJson(rec.start));
            if (end)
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
    }
}
