#pragma once

#include "PreviewOnlyWidget.h"

#include <client/common/module_factory.h>

// Lens settings: the page edits the settings, the panel only shows the preview.
class LensWidget : public PreviewOnlyWidget
{
    Q_OBJECT
public:
    explicit LensWidget(QWidget *parent);
};

extern const module_descriptor kLensModule;
