#pragma once

#include "PanelModule.h"
#include "RegionDrawerWidget.h"

#include <QJsonArray>
#include <QVector>

// What a direction rule's load holds before the panel takes it: Version 1
// has four areas, Version 2 one; per area its points, its size box's scale
// and its JSON entry (empty beyond "Areas").
struct direction_rule_load
{
    int version = 0;
    int maxPoints = 0;
    QVector<QVector<ratio_point>> regions;
    QVector<int> scales;
    QVector<QJsonObject> entries;
    // Areas that had an entry.
    int entryCount = 0;
};

// A module whose rule is regions drawn point by point over the preview;
// each module reads its own configuration.
class RegionModuleWidget : public RegionDrawerWidget, public PanelModule
{
    Q_OBJECT
public:
    // typeCheck: the module check's condition text, naming the type.
    RegionModuleWidget(QWidget *parent, bool closed, int moduleType, const char *typeCheck);

    // Command 1000. A refused load changes nothing and returns false.
    virtual bool configFromJson(const QJsonObject &data) = 0;
    // Command 1001.
    virtual QJsonObject configToJson() const;

protected:
    void clearDrawing() override;
    void clearCurrent() override;
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;

    // The rows of 403 (select an area) and 404 (its size box's scale).
    static void onSelectArea(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    static void onSetScale(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    // Logs a version the module does not read.
    static void refuseVersion(int version);
    // The load's "Areas" within the panel's limits, checked on the JSON
    // before any point is read: the first count entries, or every entry
    // when count is 0. Logs the bound a load passed.
    static bool areaEntriesWithinLimits(const QJsonArray &entries, int count);
    // The reading the direction rules share; false (logged) for a version
    // other than 1 or 2 and for a load beyond the panel's limits.
    static bool readDirectionRule(const QJsonObject &data, direction_rule_load *load);
};
