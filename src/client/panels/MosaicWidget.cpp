#include "MosaicWidget.h"

#include "module_check.h"
#include "panel_limits.h"
#include "panel_module_factory.h"

#include <client/overlay/PaintController.h>

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int kMaskWidth = 704;
constexpr int kMaskHeight = 576;
// What the camera keeps, whatever the page's entry count.
constexpr int kMostMasks = 4;

// Rounded to the nearest unit, halves away from zero, so that a negative
// value the page sent comes back as it went.
int toMaskUnits(double fraction, int size)
{
    const double v = fraction * size;
    return v < 0 ? -int(-v + 0.5) : int(v + 0.5);
}

} // namespace

const module_descriptor kMosaicModule = {MODULE_MOSAIC, &createPanelModule<MosaicWidget>};

MosaicWidget::MosaicWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_MOSAIC, LUMI_MODULE_CHECK_TEXT(MODULE_MOSAIC))
{
    setObjectName("MosaicWidget");
}

bool MosaicWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject MosaicWidget::saveConfig()
{
    return configToJson();
}

bool MosaicWidget::configFromJson(const QJsonObject &data)
{
    qDebug() << data;
    // Every entry comes back in the reply: their count is bounded too.
    const QJsonArray areas = data.value("Areas").toArray();
    if (!withinPanelLimit("masks", areas.size(), kMaxAreas))
        return false;
    clearRects();
    if (!data.contains("Areas"))
        return true;
    QVector<ratio_rect> kept;
    for (const QJsonValue &v : areas) {
        const QJsonObject o = v.toObject();
        const ratio_rect r(
            {o.value("X").toInt(0), kMaskWidth}, {o.value("Y").toInt(0), kMaskHeight},
            {o.value("W").toInt(0), kMaskWidth}, {o.value("H").toInt(0), kMaskHeight});
        if (r.w.num != 0 && r.h.num != 0 && kept.size() < kMostMasks)
            kept.append(r);
    }
    mEntryCount = areas.size();
    // The mouse may not draw masks that the next load would drop.
    setRects(kept, std::min(mEntryCount, kMostMasks));
    painter()->repaint();
    return true;
}

QJsonObject MosaicWidget::configToJson() const
{
    QJsonArray areas;
    for (int i = 0; i < mEntryCount; ++i) {
        if (i < mRects.size()) {
            const ratio_rect &r = mRects.at(i);
            areas.append(QJsonObject{{"X", toMaskUnits(r.x.value(), kMaskWidth)},
                                     {"Y", toMaskUnits(r.y.value(), kMaskHeight)},
                                     {"W", toMaskUnits(r.w.value(), kMaskWidth)},
                                     {"H", toMaskUnits(r.h.value(), kMaskHeight)}});
        } else {
            areas.append(QJsonObject{{"X", 0}, {"Y", 0}, {"W", 0}, {"H", 0}});
        }
    }
    const QJsonObject config{{"Areas", areas}};
    qDebug() << config;
    return config;
}
