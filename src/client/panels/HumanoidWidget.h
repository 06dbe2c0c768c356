#pragma once

#include "RectModuleWidget.h"

#include <client/common/module_factory.h>

// Person detection: one detection rectangle, mask rectangles and a
// minimum-size box; the mouse edits the list the page selected.
class HumanoidWidget : public RectModuleWidget
{
    Q_OBJECT
public:
    explicit HumanoidWidget(QWidget *parent);

    void selectAreaList(int id);
    void drawMinSize(int scale);
    void clearDrawing() override;
    // More masks than a load may hold: false, nothing changes.
    bool configFromJson(const QJsonObject &data);
    QJsonObject configToJson();

    // The box drawn for a scale, after its clamping.
    static ratio_rect minSizeRect(int scale);
    bool minSizeShown() const { return !mMinSizeIds.isEmpty(); }
    int areaId() const { return mAreaId; }

protected:
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;
    CommandTable commands() const override;

private:
    void storeRects();
    void removeMinSize();

    int mAreaId = 0;
    QVector<ratio_rect> mDetAreas;
    QVector<ratio_rect> mMaskAreas;
    int mVersion = 1;
    QVector<int> mMinSizeIds;
};

extern const module_descriptor kHumanoidModule;
