#pragma once

#include <QLabel>

// A label with its text centred both ways.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent);
    Label(const QString &text, QWidget *parent);
};
