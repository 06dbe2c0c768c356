#include "RetrogradeWidget.h"

#include "module_check.h"
#include "page_point.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <climits>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new RetrogradeWidget(nullptr);
    *widget = module;
    return module;
}

// "DetectLineId" is 1-based; the page may send any int, so keep the step
// below it from overflowing.
int detectEdgeOf(const QJsonObject &entry)
{
    const qint64 id = entry.value("DetectLineId").toInt(0);
    return int(std::max<qint64>(id - 1, INT_MIN));
}

} // namespace

const module_descriptor kRetrogradeModule = {MODULE_RETROGRADE, &createModule};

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
    const int version = data.value("Version").toInt(0);
    const int maxPoints = data.value("SupportPointNum").toInt(0);
    // Checked before anything is cleared, so that a refused load leaves the
    // drawing and the version as they were.
    if (version != 1 && version != 2) {
        refuseVersion(version);
        return false;
    }
    clearRegions();
    mVersion = version;

    const int count = version == 1 ? 4 : 1;
    QVector<QVector<ratio_point>> regions(count);
    QVector<int> scales(count, 0);
    mDirections = QVector<RetrogradeDirection>(count);
    const QJsonArray entries = data.value("Areas").toArray();
    for (int i = 0; i < count && i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QVector<ratio_point> points = pagePoints(entry.value("Area").toArray());
        if (version == 1) {
            // The arrow's two points come first, then the polygon.
            if (!points.isEmpty())
                mDirections[i].start = points.takeFirst();
            if (!points.isEmpty())
                mDirections[i].end = points.takeFirst();
        }
        regions[i] = points;
        scales[i] = entry.value("Scale").toInt(0);
        mDirections[i].detectEdge = detectEdgeOf(entry);
    }
    setRegions(regions, maxPoints);
    setSizeBoxScales(scales);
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
            points.append(pagePointJson(mDirections.at(i).start));
            points.append(pagePointJson(mDirections.at(i).end));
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
