#pragma once

#include <QObject>
#include <QTimer>

class PaintController;

// The focus border of a tile: shown on demand, and unless it is permanent
// hidden again 5 s after the last request.
class BorderDrawer : public QObject
{
    Q_OBJECT
public:
    BorderDrawer(PaintController *controller, QObject *parent);
    ~BorderDrawer() override;

    void setFocusVisible(bool visible, bool permanent);
    bool isFocusVisible() const { return m_visible; }
    int focusId() const { return mFocusId; }

public slots:
    void hideFocus();

private:
    PaintController *m_controller;
    int mFocusId = 0;
    bool m_visible = false;
    QTimer m_timer;
};
