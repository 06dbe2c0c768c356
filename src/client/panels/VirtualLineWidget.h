#pragma once

#include "RegionModuleWidget.h"
#include "VirtualLineDirection.h"

#include <client/common/module_factory.h>

#include <QVector>

// The line-crossing rule. Version 1: four polylines, each with its sides
// "A" and "B" across its longest edge. Version 2: one line of two points
// with an arrow from its middle to the crossing side; 402 flips the side.
class VirtualLineWidget : public RegionModuleWidget
{
    Q_OBJECT
public:
    explicit VirtualLineWidget(QWidget *parent);

    // Command 1000. A version it does not read changes nothing and gives
    // false.
    bool configFromJson(const QJsonObject &data) override;
    QJsonObject configToJson() const override;

    void drawDirection();
    void flipDirection();

    int version() const { return mVersion; }
    const QVector<VirtualLineDirection> &directions() const { return mDirections; }

protected:
    CommandTable commands() const override;
    void regionsChanged(bool keep) override;

private:
    bool currentDirectionValid() const;
    void removeDirectionUnits();

    int mVersion = 1;
    QVector<VirtualLineDirection> mDirections;
};

extern const module_descriptor kVirtualLineModule;
