#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

// The absence rule: four areas (Version 1) or one (Version 2), each with a
// centred size box whose area is its scale in ten-thousandths of the picture's.
class AbsentWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit AbsentWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;

protected:
    CommandTable commands() const override;
};

extern const module_descriptor kAbsentModule;
