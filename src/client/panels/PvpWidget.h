#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

// The person-vehicle-pet rule: one polygon whose points travel as
// [x, W, y, H] against the recorder's reference size, a detection type and a
// minimum size shown as the area's centred box.
class PvpWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit PvpWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;
    QJsonObject configToJson() const override;

    int refWidth() const { return mRefWidth; }
    int refHeight() const { return mRefHeight; }
    int pvpType() const { return mPvpType; }

protected:
    CommandTable commands() const override;

private:
    int mRefWidth = 598;
    int mRefHeight = 398;
    int mPvpType = 0;
};

extern const module_descriptor kPvpModule;
