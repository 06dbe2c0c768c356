/*
 * Declares an area-rule panel that overrides only the config loading, together with its module
 * descriptor.
 */
#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

// The intrusion rule: four areas.
class InvasionWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit InvasionWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;
};

extern const module_descriptor kInvasionModule;
