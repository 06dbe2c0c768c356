#pragma once

#include "RegionModuleWidget.h"
#include "RetrogradeDirection.h"

#include <client/common/module_factory.h>

#include <QVector>

// The wrong-way rule: a polygon per area and a direction across it.
// Version 1 has four areas, and after closing a polygon the user drags an
// arrow from its centroid; Version 2 has one area whose direction crosses
// one chosen edge of the polygon (the detect edge), which 402 steps through.
class RetrogradeWidget : public RegionModuleWidget
{
    Q_OBJECT
public:
    explicit RetrogradeWidget(QWidget *parent);

    // Command 1000. A version it does not read changes nothing and gives
    // false.
    bool configFromJson(const QJsonObject &data) override;
    QJsonObject configToJson() const override;

    void drawArrow();
    void switchDetectLine(bool advance);
    void drawDirectionLabels();

    bool eventFilter(QObject *watched, QEvent *event) override;

    int version() const { return mVersion; }
    bool isDrawingArrow() const { return mDrawingArrow; }
    const QVector<RetrogradeDirection> &directions() const { return mDirections; }

protected:
    CommandTable commands() const override;
    void clearCurrent() override;
    void regionCompleted(const ratio_point &lastPoint) override;
    void regionsChanged(bool reload) override;

private:
    // The current area's record, when the area has a polygon (3 points).
    RetrogradeDirection *currentPolygonDirection();
    void removeDirectionUnits();

    int mVersion = 1;
    bool mDrawingArrow = false;
    QVector<RetrogradeDirection> mDirections;
};

extern const module_descriptor kRetrogradeModule;
