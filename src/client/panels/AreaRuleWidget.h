#pragma once

#include "RegionModuleWidget.h"

#include <QJsonArray>

// A module whose rule is a set of polygon areas over the preview: the
// commands every area rule shares (start, stop, clear, whole picture, load,
// read back); each module names its type and reads its own configuration.
class AreaRuleWidget : public RegionModuleWidget
{
    Q_OBJECT
public:
    // typeCheck: the module check's condition text, naming the type.
    AreaRuleWidget(QWidget *parent, int moduleType, const char *typeCheck);

protected:
    // 100 101 400 401 1000 1001.
    CommandTable commands() const override;
    // The row of 401, the whole picture as the current area.
    static void onFullArea(PanelModule &module, const QJsonObject &data, QJsonObject &reply);

    // Up to count areas of [x, y] points from "Areas", always count of them;
    // areas without an entry stay empty.
    static QVector<QVector<ratio_point>> fractionAreas(const QJsonArray &entries, int count);
    // The load of a rule that reads only Version 2: count areas of [x, y]
    // points, or one per entry (at least one) when count is 0. Refuses
    // another version and a load beyond the panel's limits.
    bool loadVersion2Areas(const QJsonObject &data, int count);
};
