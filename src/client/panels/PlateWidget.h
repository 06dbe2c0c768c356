#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

#include <QSize>

// The plate-recognition rule: areas whose points travel as [x, W, y, H]
// against the recorder's reference size, which the first point gives.
class PlateWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit PlateWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;
    QJsonObject configToJson() const override;

    int refWidth() const { return mRefWidth; }
    int refHeight() const { return mRefHeight; }

private:
    int mRefWidth = 10000;
    int mRefHeight = 10000;
};

extern const module_descriptor kPlateModule;
