/*
 * Edits two rectangle lists on one drawing surface, the detection area and the masks. mRects holds
 * the list being edited and mAreaId says which one that is, with 0 for detection; storeRects
 * copies it back before the lists are switched or saved. A load starts on the detection list. The
 * minimum-size box is drawn apart from both lists and has its own unit ids.
 */
#include "HumanoidWidget.h"

#include "centred_ratio_rect.h"
#include "module_check.h"
#include "page_fraction.h"
#include "panel_limits.h"
#include "panel_module_factory.h"

#include <client/overlay/PaintController.h>

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

namespace {

// Most mask rectangles the mouse may keep.
constexpr int kMostMasks = 4;

// [x, y, w, h] of the page; nothing when the width or height is zero.
bool rectFromArray(const QJsonArray &a, ratio_rect *out)
{
    const ratio_rect r(pageFraction(a.at(0)), pageFraction(a.at(1)), pageFraction(a.at(2)),
                       pageFraction(a.at(3)));
    // The numerators are tested, and out is written only on success, so a caller may use its
    // rectangle only after true.
    if (r.w.num == 0 || r.h.num == 0)
        return false;
    *out = r;
    return true;
}

QJsonArray rectToArray(const ratio_rect &r)
{
    return QJsonArray{r.x.value(), r.y.value(), r.w.value(), r.h.value()};
}

} // namespace

const module_descriptor kHumanoidModule = {MODULE_HUMANOID, &createPanelModule<HumanoidWidget>};

HumanoidWidget::HumanoidWidget(QWidget *parent)
    : RectModuleWidget(parent, MODULE_HUMANOID, LUMI_MODULE_CHECK_TEXT(MODULE_HUMANOID))
{
    setObjectName("HumanoidWidget");
    // The detection list is edited first, and 1001 reports one detection area.
    setMaxCount(1);
}

PanelModule::CommandTable HumanoidWidget::commands() const
{
    // The casts in these rows rely on the table being run against the module that returned it.
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_FULL_AREA, [](PanelModule &module, const QJsonObject &,
                           QJsonObject &) { static_cast<HumanoidWidget &>(module).addFullRect(); }},
        {CMD_SELECT_AREA,
         [](PanelModule &module, const QJsonObject &data, QJsonObject &) {
             static_cast<HumanoidWidget &>(module).selectAreaList(data.value("AreaId").toInt(0));
         }},
        {CMD_SET_SCALE,
         [](PanelModule &module, const QJsonObject &data, QJsonObject &) {
             static_cast<HumanoidWidget &>(module).drawMinSize(data.value("Scale").toInt(0));
         }},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

bool HumanoidWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject HumanoidWidget::saveConfig()
{
    return configToJson();
}

void HumanoidWidget::storeRects()
{
    // The stored copy is stale while its list is being edited, so this must run before either list
    // is read for a switch or a save.
    if (mAreaId != 0)
        mMaskAreas = mRects;
    else
        mDetAreas = mRects;
}

void HumanoidWidget::selectAreaList(int id)
{
    if (id == mAreaId)
        return;
    // Stored while mAreaId still names the old list and before setRects replaces mRects; with the
    // new id set first, the detection area would overwrite the masks.
    storeRects();
    if (id != 0)
        setRects(mMaskAreas, kMostMasks);
    else
        setRects(mDetAreas, 1);
    mAreaId = id;
}

ratio_rect HumanoidWidget::minSizeRect(int scale)
{
    // The scale is held between 30 and 300: 0, also the value of a missing Scale, becomes 30, and
    // 500 becomes 300.
    return centredRatioRect(std::max(30, std::min(scale, 300)), 10000);
}

void HumanoidWidget::removeMinSize()
{
    if (mMinSizeIds.isEmpty())
        return;
    painter()->removeUnits(mMinSizeIds);
    mMinSizeIds.clear();
    painter()->repaint();
}

void HumanoidWidget::drawMinSize(int scale)
{
    // The old box goes first, because its ids are overwritten next and nothing else could remove
    // it.
    removeMinSize();
    mMinSizeIds = drawRect(minSizeRect(scale), Qt::yellow);
    painter()->repaint();
}

void HumanoidWidget::clearDrawing()
{
    clearRects();
    removeMinSize();
}

bool HumanoidWidget::configFromJson(const QJsonObject &data)
{
    // The raw entries are counted, including those that rectFromArray would drop.
    if (!withinPanelLimit("masks", data.value("MaskAreas").toArray().size(), kMaxAreas))
        return false;
    clearRects();
    removeMinSize();
    // With detection selected and mRects empty, a config without DetArea also empties mDetAreas at
    // the next storeRects.
    mAreaId = 0;
    // A missing Version reads as 0, and configToJson writes the masks only for 1.
    mVersion = data.value("Version").toInt(0);
    if (data.contains("DetArea")) {
        QVector<ratio_rect> list;
        ratio_rect r;
        if (rectFromArray(data.value("DetArea").toArray(), &r))
            list.append(r);
        setRects(list, 1);
        mDetAreas = list;
    } else {
        // The screen shows the detection list, which has no area now.
        setMaxCount(1);
    }
    if (data.contains("MaskAreas")) {
        QVector<ratio_rect> list;
        for (const QJsonValue &v : data.value("MaskAreas").toArray()) {
            ratio_rect r;
            if (rectFromArray(v.toArray(), &r))
                list.append(r);
        }
        mMaskAreas = list;
    }
    if (data.contains("MinSize"))
        drawMinSize(data.value("MinSize").toInt(0));
    painter()->repaint();
    qDebug() << data;
    return true;
}

QJsonObject HumanoidWidget::configToJson()
{
    // Rectangles changed since the last switch are only in mRects until this call.
    storeRects();
    QJsonObject config;
    if (!mDetAreas.isEmpty())
        config.insert("DetArea", rectToArray(mDetAreas.first()));
    if (mVersion == 1) {
        QJsonArray masks;
        for (const ratio_rect &r : mMaskAreas)
            masks.append(rectToArray(r));
        config.insert("MaskAreas", masks);
    }
    return config;
}
