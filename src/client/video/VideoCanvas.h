#pragma once

#include <client/widgets/Widget.h>

#include <QImage>
#include <QRegion>

class PaintController;

// The overlay of one video tile: a native child window laid exactly over the
// tile, above the window the playback SDK draws into. Its X shape is cut to
// the pixels its units cover, so the video shows everywhere else with or
// without a compositing manager; mouse input over drawn units goes on to the
// tile, and only widgets placed on the canvas take it themselves.
class VideoCanvas : public Widget
{
    Q_OBJECT
public:
    explicit VideoCanvas(QWidget *tile);
    ~VideoCanvas() override;

    PaintController *paintController() const { return m_controller; }
    // Pixels the canvas covers after its last pass (drawn units and visible
    // child widgets).
    QRegion coverage() const { return m_coverage; }
    // Runs a pending paint pass at once.
    void flushPass();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void schedulePass();
    void runPass();
    void applyCoverage(const QRegion &region);
    bool forwardToTile(QEvent *event);

    PaintController *m_controller = nullptr;
    QImage m_layer;
    QRegion m_coverage;
    bool m_passQueued = false;
    bool m_passWanted = true;
    bool m_inPass = false;
};
