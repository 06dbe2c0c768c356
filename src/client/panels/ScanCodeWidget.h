#pragma once

#include "RectModuleWidget.h"

#include <client/common/module_factory.h>

// The scan-code area: one rectangle over the preview.
class ScanCodeWidget : public RectModuleWidget
{
    Q_OBJECT
public:
    explicit ScanCodeWidget(QWidget *parent);
};

extern const module_descriptor kScanCodeModule;
