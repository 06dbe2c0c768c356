#pragma once

#include "AreaRuleWidget.h"

#include <client/common/module_factory.h>

// The loitering rule: as many areas as the page sends, at least one.
class StayWidget : public AreaRuleWidget
{
    Q_OBJECT
public:
    explicit StayWidget(QWidget *parent);

    bool configFromJson(const QJsonObject &data) override;
};

extern const module_descriptor kStayModule;
