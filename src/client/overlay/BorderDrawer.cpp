/*
 * Keeps one border unit in the PaintController for its whole life and switches only the unit's
 * visibility, with a single-shot timer to hide it again. The destructor still uses the controller,
 * so the controller must outlive this object.
 */
#include "BorderDrawer.h"

#include "PaintController.h"
#include "paint_style.h"

BorderDrawer::BorderDrawer(PaintController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    mFocusId = m_controller->addBorder(wndBorderColor(), wndBorderWidth());
    if (mFocusId == 0)
        qFatal("mFocusId != NULL");
    // addBorder returns a unit that shows, so it is hidden here to agree with m_visible.
    m_controller->setUnitVisible(mFocusId, false);
    m_timer.setSingleShot(true);
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, &BorderDrawer::hideFocus);
}

BorderDrawer::~BorderDrawer()
{
    m_controller->removeUnit(mFocusId);
}

void BorderDrawer::setFocusVisible(bool visible, bool permanent)
{
    m_controller->setUnitVisible(mFocusId, visible);
    m_visible = visible;
    m_controller->repaint();
    // start() on a running timer begins the 5 s anew, so a request after 4 s keeps the border up
    // until 9 s.
    if (!visible || permanent)
        m_timer.stop();
    else
        m_timer.start();
}

void BorderDrawer::hideFocus()
{
    m_controller->setUnitVisible(mFocusId, false);
    m_visible = false;
    m_controller->repaint();
    m_timer.stop();
}
