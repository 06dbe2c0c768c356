#include "VirtualLineWidget.h"

#include "module_check.h"
#include "page_point.h"

#include <QDebug>
#include <QJsonArray>

namespace {

PluginModule *createModule(int, QWidget **widget)
{
    auto *module = new VirtualLineWidget(nullptr);
    *widget = module;
    return module;
}

} // namespace

const module_descriptor kVirtualLineModule = {MODULE_VIRTUALLINE, &createModule};

VirtualLineWidget::VirtualLineWidget(QWidget *parent)
    : RegionModuleWidget(parent, false, MODULE_VIRTUALLINE,
                         LUMI_MODULE_CHECK_TEXT(MODULE_VIRTUALLINE))
{
    setObjectName("VirtualLineWidget");
}

bool VirtualLineWidget::handleCommand(int command, const QJsonObject &data, QJsonObject &)
{
    if (command == 402) {
        flipDirection();
        return true;
    }
    return handleAreaCommand(command, data);
}

bool VirtualLineWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    // A Version 2 line is always two points.
    const int maxPoints = version == 1 ? data.value("SupportPointNum").toInt(0) : 2;
    // Checked before anything is cleared, so that a refused load leaves the
    // drawing and the version as they were.
    if (version != 1 && version != 2) {
        refuseVersion(version);
        return false;
    }
    clearRegions();
    mVersion = version;
    qDebug() << "Version: " << version;

    const int count = version == 1 ? 4 : 1;
    QVector<QVector<ratio_point>> regions(count);
    QVector<int> scales(count, 0);
    mDirections = QVector<VirtualLineDirection>(count);
    const QJsonArray entries = data.value("Areas").toArray();
    for (int i = 0; i < count && i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        regions[i] = pagePoints(entry.value("Area").toArray());
        scales[i] = entry.value("Scale").toInt(0);
        if (entry.contains("PointA"))
            mDirections[i].p0 = pagePoint(entry.value("PointA"));
        if (entry.contains("PointB"))
            mDirections[i].p1 = pagePoint(entry.value("PointB"));
    }
    setRegions(regions, maxPoints);
    setSizeBoxScales(scales);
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
        if (i < mDirections.size()) {
            if (mVersion == 1)
                entry.insert("PointA", pagePointJson(mDirections.at(i).p0));
            entry.insert("PointB", pagePointJson(mDirections.at(i).p1));
        }
        areas.append(entry);
    }
    return QJsonObject{{"Areas", areas}};
}
