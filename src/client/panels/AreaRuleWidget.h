#pragma once

#include "RegionDrawerWidget.h"

#include <client/app/PluginModule.h>

#include <QJsonArray>

// A module whose rule is a set of polygon areas over the preview: the
// commands every area rule shares (start, stop, clear, whole picture, load,
// read back); each module names its type and reads its own configuration.
class AreaRuleWidget : public RegionDrawerWidget, public PluginModule
{
    Q_OBJECT
public:
    // typeCheck: the module check's condition text, naming the type.
    AreaRuleWidget(QWidget *parent, int moduleType, const char *typeCheck);

    QJsonObject handleRequest(const QJsonObject &request) override;

    // Command 1000. A refused load changes nothing and returns false.
    virtual bool configFromJson(const QJsonObject &data) = 0;
    // Command 1001.
    virtual QJsonObject configToJson() const;

protected:
    // Commands beyond the shared ones; false for one the module does not have.
    virtual bool handleCommand(int command, const QJsonObject &data);

    // Up to count areas of [x, y] points from "Areas", always count of them;
    // areas without an entry stay empty.
    static QVector<QVector<ratio_point>> fractionAreas(const QJsonArray &entries, int count);
    // Logs a version the module does not read.
    static void refuseVersion(int version);

    // Modules that log every request they get.
    bool mLogRequests = false;

private:
    int mModuleType;
    const char *mTypeCheck;
};
