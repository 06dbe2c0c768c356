/*
 * Routes each JSON request to the module its "Module" number names, creating the module on first
 * use and keeping it for later requests. Widget modules become pages of the stack and are brought
 * to the front before they handle a request; the others are only kept in the table. The window
 * also switches full screen on and off, closing modal dialogs first, and posts a relayout event
 * when it moves. Only one instance may exist at a time, and it deletes itself when closed.
 */
#include "MainWidget.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>
#include <client/common/process_end.h>
#include <client/panels/PtzControlWidget.h>
#include <client/video/modal_dialogs.h>

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

MainWidget *self = nullptr;

} // namespace

MainWidget::MainWidget() : QStackedWidget(nullptr)
{
    LUMI_ASSERT(self == NULL);
    self = this;
    setObjectName("MainWidget");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The window must be created with new, and pointers to it are dead once the deletion after
    // close() has run.
    setAttribute(Qt::WA_DeleteOnClose);
    // The PTZ dialog sits on this window's bottom edge.
    PtzControlWidget::setAnchorWindow(this);
}

MainWidget::~MainWidget()
{
    // Widget modules are child widgets and go with the window; the others
    // belong to the table alone.
    for (auto &m : mModules) {
        // Deleting a widget module here as well would free it twice, because the base destructor
        // deletes the pages afterwards.
        if (mWidgets.count(m.first) == 0)
            delete m.second;
    }
    // Cleared before the base class deletes the pages, so their destructors get null from
    // instance().
    self = nullptr;
}

MainWidget *MainWidget::instance()
{
    return self;
}

PluginModule *MainWidget::module(int type) const
{
    auto it = mModules.find(type);
    return it == mModules.end() ? nullptr : it->second;
}

QJsonObject MainWidget::dispatch(const QJsonObject &request)
{
    // A request without a numeric "Module" becomes MODULE_UNKNOW and goes through the same lookup.
    const int type = request.value("Module").toInt(MODULE_UNKNOW);
    PluginModule *m = module(type);
    if (!m) {
        const module_descriptor *row = module_factory::find(type);
        QWidget *widget = nullptr;
        if (row)
            m = row->create(type, &widget);
        if (!m) {
            qCritical("Invalid module type %d.", type);
            return QJsonObject();
        }
        // Stored before the request is handled, so a nested dispatch from a dialog's event loop
        // finds this module and does not create a second one.
        mModules[type] = m;
        if (type < kFirstNonWidgetModule && widget)
            mWidgets[type] = widget;
    }
    if (type < kFirstNonWidgetModule) {
        auto it = mWidgets.find(type);
        if (it != mWidgets.end()) {
            // Adding makes the stack the widget's parent and is needed only the first time; later
            // requests just switch to the page.
            if (indexOf(it->second) < 0)
                addWidget(it->second);
            setCurrentWidget(it->second);
        }
    }
    return m->handleRequest(request);
}

void MainWidget::setFullScreen(bool on)
{
    if (isFullScreen() == on)
        return;
    closeModalDialogs();
    if (on)
        showFullScreen();
    else
        showNormal();
    activateWindow();
}

bool MainWidget::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress: {
        const bool back = e->type() == QEvent::MouseButtonPress
                              ? static_cast<QMouseEvent *>(e)->button() == Qt::RightButton
                              : static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape;
        // The event still goes on to the base class after full screen has been left.
        if (back && isFullScreen()) {
            closeModalDialogs();
            showNormal();
            activateWindow();
        }
        break;
    }
    case QEvent::Move:
        postRelayoutEvent(this);
        // Returning here keeps the move from the base class, so moveEvent is not called for this
        // window.
        return true;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        return true;
    default:
        break;
    }
    return QStackedWidget::event(e);
}

void MainWidget::changeEvent(QEvent *e)
{
    QStackedWidget::changeEvent(e);
}
