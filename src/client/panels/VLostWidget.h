#pragma once

#include "PreviewOnlyWidget.h"

#include <client/common/module_factory.h>

// Video-loss alarm: the page edits the settings, the panel only shows the preview.
class VLostWidget : public PreviewOnlyWidget
{
    Q_OBJECT
public:
    explicit VLostWidget(QWidget *parent);
};

extern const module_descriptor kVLostModule;
