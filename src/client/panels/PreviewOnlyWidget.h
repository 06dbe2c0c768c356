#pragma once

#include "ConfigWidget.h"
#include "PanelModule.h"

// A module that only shows the live preview while the page edits its
// settings: it starts and stops the preview and knows no other command.
class PreviewOnlyWidget : public ConfigWidget, public PanelModule
{
    Q_OBJECT
protected:
    // typeCheck: the module check's condition text, naming the type.
    PreviewOnlyWidget(QWidget *parent, int moduleType, const char *typeCheck);

    // 100 101.
    CommandTable commands() const override;
};
