/*
 * Draws through the style with an option holding the widget's current state, such as disabled.
 */
#include "Widget.h"

#include <QPainter>
#include <QStyleOption>

Widget::Widget(QWidget *parent) : QWidget(parent) {}

void Widget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
