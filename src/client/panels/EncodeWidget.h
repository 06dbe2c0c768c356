#pragma once

#include "PreviewOnlyWidget.h"

#include <client/common/module_factory.h>

// Encoding settings: the page edits the settings, the panel only shows the preview.
class EncodeWidget : public PreviewOnlyWidget
{
    Q_OBJECT
public:
    explicit EncodeWidget(QWidget *parent);
};

extern const module_descriptor kEncodeModule;
