#pragma once

#include "RectDrawerWidget.h"

#include <client/app/PluginModule.h>
#include <client/app/module_factory.h>

// The scan-code area: one rectangle over the preview.
class ScanCodeWidget : public RectDrawerWidget, public PluginModule
{
    Q_OBJECT
public:
    explicit ScanCodeWidget(QWidget *parent);

    QJsonObject handleRequest(const QJsonObject &request) override;
};

extern const module_descriptor kScanCodeModule;
