#pragma once

#include <QObject>

class PaintController;

// The channel label of a tile, red at its bottom-left corner.
class OsdDrawer : public QObject
{
    Q_OBJECT
public:
    OsdDrawer(PaintController *controller, QObject *parent);
    ~OsdDrawer() override;

    void setChannel(int chn) { m_chn = chn; }
    int channel() const { return m_chn; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    int labelId() const { return m_labelId; }

    // Draws the label again for the current channel and visibility.
    void update();

private:
    PaintController *m_controller;
    bool m_visible = false;
    int m_labelId = 0;
    int m_chn = -1;
};
