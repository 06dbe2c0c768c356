#pragma once

#include "RectModuleWidget.h"

#include <client/common/module_factory.h>

// Privacy masks: up to four rectangles over a 704 x 576 picture space, saved
// as as many entries as the page sent.
class MosaicWidget : public RectModuleWidget
{
    Q_OBJECT
public:
    explicit MosaicWidget(QWidget *parent);

    // More entries than a load may hold: false, nothing changes.
    bool configFromJson(const QJsonObject &data);
    QJsonObject configToJson() const;

protected:
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;

private:
    // Entries of "Areas" in the last load; 1001 writes this many.
    int mEntryCount = 4;
};

extern const module_descriptor kMosaicModule;
