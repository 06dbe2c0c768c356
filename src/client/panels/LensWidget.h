#pragma once

#include "ConfigWidget.h"

#include <client/app/PluginModule.h>
#include <client/app/module_factory.h>

// Lens settings: the page edits the settings, the panel only shows the preview.
class LensWidget : public ConfigWidget, public PluginModule
{
    Q_OBJECT
public:
    explicit LensWidget(QWidget *parent);

    QJsonObject handleRequest(const QJsonObject &request) override;
};

extern const module_descriptor kLensModule;
