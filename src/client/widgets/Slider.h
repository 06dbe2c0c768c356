#pragma once

#include <QSlider>

// A slider that jumps to the clicked position instead of stepping a page.
class Slider : public QSlider
{
    Q_OBJECT
public:
    Slider(Qt::Orientation orientation, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void jumpTo(const QPoint &pos);
};
