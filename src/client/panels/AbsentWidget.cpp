/*
 * Loads the absence rule's polygons together with one size-box scale for each area.
 * configFromJson() checks the version, the raw entries and the parsed regions in that order, and
 * calls the setters only once all three have passed.
 */
#include "AbsentWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kAbsentModule = {MODULE_ABSENT, &createPanelModule<AbsentWidget>};

AbsentWidget::AbsentWidget(QWidget *parent)
    : AreaRuleWidget(parent, MODULE_ABSENT, LUMI_MODULE_CHECK_TEXT(MODULE_ABSENT))
{
    setObjectName("AbsentWidget");
    mLogRequests = true;
}

bool AbsentWidget::configFromJson(const QJsonObject &data)
{
    const int version = data.value("Version").toInt(0);
    if (version != 1 && version != 2) {
        refuseVersion(version);
        return false;
    }
    const int count = version == 1 ? 4 : 1;
    const QJsonArray entries = data.value("Areas").toArray();
    if (!areaEntriesWithinLimits(entries, count))
        return false;
    // Sized by the version and not by the entries, so an area without an entry, or with no numeric
    // scale, keeps scale 0.
    QVector<int> scales(count, 0);
    for (int i = 0; i < count && i < entries.size(); ++i)
        scales[i] = entries.at(i).toObject().value("Scale").toInt(0);
    const QVector<QVector<ratio_point>> areas = fractionAreas(entries, count);
    if (!regionsWithinLimits(areas))
        return false;
    setRegions(areas, data.value("SupportPointNum").toInt(0));
    setSizeBoxScales(scales);
    return true;
}

PanelModule::CommandTable AbsentWidget::commands() const
{
    // These rows replace those of AreaRuleWidget and do not extend them, so the shared commands
    // are listed again beside area selection and scale. A command added to the base table must be
    // added here too.
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_CLEAR, &onClear},
        {CMD_FULL_AREA, &onFullArea},
        {CMD_SELECT_AREA, &onSelectArea},
        {CMD_SET_SCALE, &onSetScale},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}
