#include "PlateWidget.h"

#include "module_check.h"
#include "quad_point.h"

#include <QDebug>

#include <algorithm>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new PlateWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kPlateModule = {MODULE_PLATE, &createModule};

PlateWidget::PlateWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_PLATE, LUMI_MODULE_CHECK_TEXT(MODULE_PLATE))
{
    setObjectName("PlateWidget");
}

bool PlateWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 2) {
        refuseVersion(version);
        return false;
    }
    const QJsonArray entries = data.value("Areas").toArray();
    QVector<QVector<ratio_point>> areas(std::max(1, int(entries.size())));
    QSize reference(mRefWidth, mRefHeight);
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
            if (i == 0 && j == 0)
                reference = pointReference;
            areas[i].append(p);
        }
    }
    mRefWidth = reference.width();
    mRefHeight = reference.height();
    setRegions(areas, data.value("SupportPointNum").toInt(0));
    return true;
}

QJsonObject PlateWidget::configToJson() const
{
    return QJsonObject{{"Areas", quadAreasToJson(mAreas, QSize(mRefWidth, mRefHeight))}};
}
