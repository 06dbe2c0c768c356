/*
 * Gives QLineEdit a type of its own, without added behaviour.
 */
#pragma once

#include <QLineEdit>

class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget *parent);
};
