/*
 * Lets QSlider handle a press or release first, then sets the value from the cursor, so the
 * position has the last word over the base class's own step.
 */
#include "Slider.h"

#include <QMouseEvent>
#include <QStyle>

Slider::Slider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {}

void Slider::mousePressEvent(QMouseEvent *event)
{
    QSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        jumpTo(event->pos());
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        jumpTo(event->pos());
}

void Slider::jumpTo(const QPoint &pos)
{
    // Range 0 to 100 over 200 pixels: x = 50 gives 25, while y = 50 gives 75.
    if (orientation() == Qt::Horizontal) {
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pos.x(), width(), false));
    } else {
        // A vertical slider has its minimum at the bottom unless inverted.
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pos.y(), height(),
                                                 !invertedAppearance()));
    }
}
