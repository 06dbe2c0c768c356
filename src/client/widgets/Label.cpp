/*
 * Both constructors centre the text, which QLabel would align left.
 */
#include "Label.h"

Label::Label(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

Label::Label(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
}
