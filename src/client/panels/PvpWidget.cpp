/*
 * Keeps the settings of one polygon area, with a type number and a minimum size, and converts them
 * from and to JSON. configFromJson checks a load in full before it changes any member, and
 * configToJson builds its answer from those members. Commands arrive through a static table that
 * pairs each command code with its handler.
 */
#include "PvpWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"
#include "parse_min_det_area.h"
#include "quad_point.h"

#include <QDebug>

const module_descriptor kPvpModule = {MODULE_PVP, &createPanelModule<PvpWidget>};

PvpWidget::PvpWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_PVP, LUMI_MODULE_CHECK_TEXT(MODULE_PVP))
{
    setObjectName("PvpWidget");
    mLogRequests = true;
}

bool PvpWidget::configFromJson(const QJsonObject &data)
{
    // Missing keys fall back to 8 points and type 0.
    const int maxPoints = data.value("SupportPointNum").toInt(8);
    const int pvpType = data.value("PVPType").toInt(0);
    QVector<ratio_point> region;
    QSizeF minSize(0, 0);
    // Starts from the current size, so a load without any points keeps it.
    QSize reference(mRefWidth, mRefHeight);
    const QJsonArray entries = data.value("Areas").toArray();
    if (!areaEntriesWithinLimits(entries, 1))
        return false;
    if (!entries.isEmpty()) {
        const QJsonObject entry = entries.at(0).toObject();
        const QJsonArray points = entry.value("Area").toArray();
        // Every point is checked before anything is applied: a refused load
        // leaves the polygon, the type and the reference size as they were.
        for (int j = 0; j < points.size(); ++j) {
            ratio_point p;
            QSize pointReference;
            if (!quadPointFromJson(points.at(j), &p, &pointReference)) {
                qDebug() << "Invalid data" << data;
                return false;
            }
            // The first point's reference size stands for the whole polygon; later points are
            // still checked, but their reference sizes are not used.
            if (j == 0)
                reference = pointReference;
            region.append(p);
        }
        minSize = parseMinDetArea(entry.value("MinDetArea").toObject());
    }
    if (!regionsWithinLimits({region}))
        return false;
    mPvpType = pvpType;
    mRefWidth = reference.width();
    mRefHeight = reference.height();
    // When Areas is empty, an empty region and a zero minimum size are applied, so the load still
    // replaces the old polygon.
    setRegions({region}, maxPoints);
    setSizeBoxSizes({minSize});
    return true;
}

QJsonObject PvpWidget::configToJson() const
{
    return QJsonObject{{"Areas", quadAreasToJson(mAreas, QSize(mRefWidth, mRefHeight))},
                       {"PVPType", mPvpType}};
}

PanelModule::CommandTable PvpWidget::commands() const
{
    // Static, so the rows outlive the call that hands them out.
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_FULL_AREA, &onFullArea},
        {CMD_SELECT_AREA, &onSelectArea},
        {CMD_SET_MIN_SIZE,
         [](PanelModule &module, const QJsonObject &data, QJsonObject &) {
             // The cast holds because this table is handed out by PvpWidget itself, so its rows
             // are meant to run on such a module only.
             static_cast<PvpWidget &>(module).setSizeBoxSize(
                 parseMinDetArea(data.value("MinDetArea").toObject()));
         }},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}
