#pragma once

#include <client/common/relayout_event.h>

#include <QJsonObject>
#include <QStackedWidget>

#include <map>

class PluginModule;

// The one frameless top-level window: it creates each module on its first
// command and shows one widget module at a time.
class MainWidget : public QStackedWidget
{
    Q_OBJECT
public:
    MainWidget();
    ~MainWidget() override;

    static MainWidget *instance();

    QJsonObject dispatch(const QJsonObject &request);
    void setFullScreen(bool on);

    PluginModule *module(int type) const;

protected:
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    std::map<int, PluginModule *> mModules;
    std::map<int, QWidget *> mWidgets;
};
