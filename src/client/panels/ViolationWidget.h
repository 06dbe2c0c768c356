/*
 * Declares an area-rule panel that overrides only the loading of its configuration and inherits
 * the rest.
 */
#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

// The violation rule: one area.
class ViolationWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit ViolationWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;
};

extern const module_descriptor kViolationModule;
