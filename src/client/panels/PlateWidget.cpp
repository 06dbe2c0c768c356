/*
 * Loads and saves the plate areas together with the reference size their points are written
 * against. A load passes the version, the entry limits, the parsing of each point and the region
 * limits in turn; only then are the size and the regions replaced. configToJson writes the areas
 * against the size now held.
 */
#include "PlateWidget.h"

#include "module_check.h"
#include "panel_limits.h"
#include "panel_module_factory.h"
#include "quad_point.h"

#include <QDebug>

#include <algorithm>

const module_descriptor kPlateModule = {MODULE_PLATE, &createPanelModule<PlateWidget>};

PlateWidget::PlateWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_PLATE, LUMI_MODULE_CHECK_TEXT(MODULE_PLATE))
{
    setObjectName("PlateWidget");
}

bool PlateWidget::configFromJson(const QJsonObject &data)
{
    // A missing version reads as 0 and is refused.
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    const QJsonArray entries = data.value("Areas").toArray();
    // At least one list: a load without "Areas" sets one empty area.
    QVector<QVector<ratio_point>> areas(std::max(1, int(entries.size())));
    if (!areaEntriesWithinLimits(entries, 0))
        return false;
    // Starts from the present size, which a load without points therefore keeps.
    QSize reference(mRefWidth, mRefHeight);
    bool referenceTaken = false;
    // Every point is checked before anything is applied: a refused load
    // leaves the areas and the reference size as they were.
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonArray points = entries.at(i).toObject().value("Area").toArray();
        for (int j = 0; j < points.size(); ++j) {
            ratio_point p;
            QSize pointReference;
            if (!quadPointFromJson(points.at(j), &p, &pointReference)) {
                qDebug() << "Invalid data" << data;
                return false;
            }
            // The first point present gives the reference, also when the
            // first area is empty.
            if (!referenceTaken) {
                // The references of later points are read but not used.
                reference = pointReference;
                referenceTaken = true;
            }
            areas[i].append(p);
        }
    }
    if (!regionsWithinLimits(areas))
        return false;
    mRefWidth = reference.width();
    mRefHeight = reference.height();
    setRegions(areas, data.value("SupportPointNum").toInt(0));
    return true;
}

QJsonObject PlateWidget::configToJson() const
{
    return QJsonObject{{"Areas", quadAreasToJson(mAreas, QSize(mRefWidth, mRefHeight))}};
}
