#include "OsdDrawer.h"

#include "PaintController.h"
#include "channel_name.h"
#include "paint_style.h"

OsdDrawer::OsdDrawer(PaintController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{}

OsdDrawer::~OsdDrawer()
{
    m_controller->removeUnit(m_labelId);
}

void OsdDrawer::update()
{
    m_controller->removeUnit(m_labelId);
    m_labelId = 0;
    m_controller->repaint();
    if (m_chn == -1)
        return;
    // Left edge, bottom: the text box is clamped 2 pixels off the left edge
    // and onto the bottom edge.
    m_labelId =
        m_controller->addMsg(channelName(m_chn), ratio_point(ratio_value(0, 1), ratio_value(1, 1)),
                             QColor(255, 0, 0), osdFontPixelSize);
    m_controller->setUnitVisible(m_labelId, m_visible);
    m_controller->repaint();
}
