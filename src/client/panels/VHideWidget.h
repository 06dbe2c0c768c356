#pragma once

#include "RectModuleWidget.h"

#include <client/common/module_factory.h>

// The video-tamper area: one rectangle over the preview.
class VHideWidget : public RectModuleWidget
{
    Q_OBJECT
public:
    explicit VHideWidget(QWidget *parent);
};

extern const module_descriptor kVHideModule;
