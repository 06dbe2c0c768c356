#pragma once

#include <QEvent>
#include <QJsonObject>
#include <QStackedWidget>

#include <map>

class PluginModule;

// Posted to every widget of the window when the window moved.
constexpr QEvent::Type RELAYOUT_EVENT = QEvent::Type(QEvent::User + 1);

// Posts RELAYOUT_EVENT to `root` and every widget below it.
void postRelayoutEvent(QObject *root);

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

// Closes every open modal dialog.
void closeModalDialogs();
