#pragma once

#include "RectDrawerWidget.h"

#include <client/app/PluginModule.h>
#include <client/app/module_factory.h>

// The video-tamper area: one rectangle over the preview.
class VHideWidget : public RectDrawerWidget, public PluginModule
{
    Q_OBJECT
public:
    explicit VHideWidget(QWidget *parent);

    QJsonObject handleRequest(const QJsonObject &request) override;
};

extern const module_descriptor kVHideModule;
