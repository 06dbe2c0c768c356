#pragma once

#include "ConfigWidget.h"

#include <client/common/PluginModule.h>

// A module that only shows the live preview while the page edits its
// settings: it starts and stops the preview and knows no other command.
class PreviewOnlyWidget : public ConfigWidget, public PluginModule
{
    Q_OBJECT
public:
    QJsonObject handleRequest(const QJsonObject &request) override;

protected:
    // typeCheck: the module check's condition text, naming the type.
    PreviewOnlyWidget(QWidget *parent, int moduleType, const char *typeCheck);

private:
    int mModuleType;
    const char *mTypeCheck;
};
