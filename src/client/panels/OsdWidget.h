#pragma once

#include "ConfigWidget.h"
#include "PanelModule.h"

#include <client/common/module_factory.h>

#include <QJsonObject>
#include <QPoint>

class OsdLabel;
class PaintController;

// The camera's channel-name and time texts as two boxes over the preview,
// in a 352 x 288 reference space, placed by the page and dragged by the user.
class OsdWidget : public ConfigWidget, public PanelModule
{
    Q_OBJECT
public:
    explicit OsdWidget(QWidget *parent);
    ~OsdWidget() override;

    void configFromJson(const QJsonObject &data);
    QJsonObject configToJson() const;

    OsdLabel *chnNameLabel() const { return mChnNameLabel; }
    OsdLabel *timeLabel() const { return mTimeLabel; }

protected:
    // 100 101 1000 1001.
    CommandTable commands() const override;
    // Both boxes are hidden until the page shows them again.
    void clearDrawing() override;
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaintController *painter() const;
    void setShown(int unit, OsdLabel *label, bool &shown, bool visible);

    int mChnNameUnit = 0;
    OsdLabel *mChnNameLabel = nullptr;
    int mTimeUnit = 0;
    OsdLabel *mTimeLabel = nullptr;
    bool mChnNamePressed = false;
    bool mTimePressed = false;
    QPoint mPressPos;
    // What the page and the start set, whatever the window shows now.
    bool mChnNameShown = false;
    bool mTimeShown = false;
};

extern const module_descriptor kOsdModule;
