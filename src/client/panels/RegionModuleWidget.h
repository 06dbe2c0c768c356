#pragma once

#include "PanelModule.h"
#include "RegionDrawerWidget.h"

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

    // 403 (select an area) and 404 (its size box's scale); false for any
    // other command.
    bool handleAreaCommand(int command, const QJsonObject &data);
    // Logs a version the module does not read.
    static void refuseVersion(int version);
};
