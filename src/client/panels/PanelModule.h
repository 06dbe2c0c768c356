#pragma once

#include <client/common/PluginModule.h>

#include <QJsonObject>

class ConfigWidget;

// The page's commands that every drawing module shares: the module check,
// the reply, start (100) and stop (101) of the preview, clear (400), load
// (1000) and read back (1001); the module says what its drawing does for
// them and handles any further command itself.
class PanelModule : public PluginModule
{
public:
    // typeCheck: the module check's condition text, naming the type.
    PanelModule(ConfigWidget *panel, int moduleType, const char *typeCheck);

    QJsonObject handleRequest(const QJsonObject &request) override;

protected:
    // 100, before the preview starts.
    virtual void clearDrawing() = 0;
    // 400.
    virtual void clearCurrent() = 0;
    // 1000; false makes the reply's "Result" -1.
    virtual bool loadConfig(const QJsonObject &data) = 0;
    // 1001: the reply's "Data".
    virtual QJsonObject saveConfig() = 0;
    // Commands beyond the shared ones; false for one the module does not
    // have. A command the module refuses empties the reply.
    virtual bool handleCommand(int command, const QJsonObject &data, QJsonObject &reply);

    // Modules that log every request they get.
    bool mLogRequests = false;

private:
    ConfigWidget *mPanel;
    int mModuleType;
    const char *mTypeCheck;
};
