#pragma once

#include "ConfigWidget.h"
#include "PanelModule.h"

#include <client/common/module_factory.h>

#include <QJsonObject>
#include <QPoint>

#include <vector>

class OsdLabel;
class PaintController;

// A list of numbered text boxes over the preview in a 1024 x 1024 reference
// space; a box is made the first time a load lists it and stays.
class MultiOsdWidget : public ConfigWidget, public PanelModule
{
    Q_OBJECT
public:
    struct OsdEntry
    {
        int unitId = 0;
        OsdLabel *label = nullptr;
        // What the page and the stop set, whatever the window shows now.
        bool shown = false;
    };

    explicit MultiOsdWidget(QWidget *parent);
    ~MultiOsdWidget() override;

    void hideAll();
    // More boxes than a load may hold: false, nothing changes.
    bool configFromJson(const QJsonObject &data);
    QJsonObject configToJson() const;

    const std::vector<OsdEntry> &osdList() const { return mOsdList; }

protected:
    // 100 101 1000 1001.
    CommandTable commands() const override;
    // The boxes are hidden with the preview.
    void hideDrawing() override;
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaintController *painter() const;
    void setShown(OsdEntry &entry, bool visible);
    int indexOf(QObject *label) const;

    std::vector<OsdEntry> mOsdList;
    int mPressedIndex = -1;
    QPoint mPressPos;
};

extern const module_descriptor kMultiOsdModule;
