#pragma once

#include "ConfigWidget.h"

#include <client/app/PluginModule.h>
#include <client/app/module_factory.h>

// Video-loss alarm: the page edits the settings, the panel only shows the preview.
class VLostWidget : public ConfigWidget, public PluginModule
{
    Q_OBJECT
public:
    explicit VLostWidget(QWidget *parent);

    QJsonObject handleRequest(const QJsonObject &request) override;
};

extern const module_descriptor kVLostModule;
