#pragma once

#include "PanelModule.h"
#include "RectDrawerWidget.h"

// A module whose rule is rectangles over the preview. Unless the module
// reads its own configuration, 1000 and 1001 carry one rectangle as "Area".
class RectModuleWidget : public RectDrawerWidget, public PanelModule
{
    Q_OBJECT
public:
    // typeCheck: the module check's condition text, naming the type.
    RectModuleWidget(QWidget *parent, int moduleType, const char *typeCheck);

protected:
    // 100 101 400 1000 1001.
    CommandTable commands() const override;
    void clearDrawing() override;
    void clearCurrent() override;
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;
};
