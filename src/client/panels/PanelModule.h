#pragma once

#include <client/common/PluginModule.h>
#include <client/common/module_command.h>

#include <QJsonObject>

class ConfigWidget;

// The page's commands of a configuration module: the module check, the
// reply, then the row of the module's table. The rows every panel shares
// are here: start (100) and stop (101) of the preview, clear (400), load
// (1000) and read back (1001); the module says what its drawing does for
// them, lists the ones it has and adds its own.
class PanelModule : public PluginModule
{
public:
    using CommandRow = module_command_row<PanelModule>;
    using CommandTable = module_command_table<PanelModule>;

    // typeCheck: the module check's condition text, naming the type.
    PanelModule(ConfigWidget *panel, int moduleType, const char *typeCheck);

    QJsonObject handleRequest(const QJsonObject &request) override;

protected:
    // The module's commands; one it does not list is answered with an empty
    // reply.
    virtual CommandTable commands() const = 0;

    // 100, before the preview starts.
    virtual void clearDrawing() {}
    // 101, before the preview stops.
    virtual void hideDrawing() {}
    // 400.
    virtual void clearCurrent() {}
    // 1000; false makes the reply's "Result" -1.
    virtual bool loadConfig(const QJsonObject &) { return true; }
    // 1001: the reply's "Data".
    virtual QJsonObject saveConfig() { return QJsonObject(); }

    // The shared rows' handlers.
    static void onStart(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    static void onStop(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    static void onClear(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    static void onSetConfig(PanelModule &module, const QJsonObject &data, QJsonObject &reply);
    static void onGetConfig(PanelModule &module, const QJsonObject &data, QJsonObject &reply);

    // Modules that log every request they get.
    bool mLogRequests = false;
    // Modules that log every request as indented JSON after this title.
    const char *mRequestTitle = nullptr;

private:
    ConfigWidget *mPanel;
    int mModuleType;
    const char *mTypeCheck;
};
