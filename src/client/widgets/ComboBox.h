/*
 * Gives QComboBox a type of its own, without added behaviour.
 */
#pragma once

#include <QComboBox>

class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent);
};
