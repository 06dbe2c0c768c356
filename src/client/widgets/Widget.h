#pragma once

#include <QWidget>

// The base of the program's own windows and panels: paints its style-sheet
// background and border, which a plain QWidget subclass does not.
class Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Widget(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
