#pragma once

#include "PaintUnit.h"
#include "ratio_point.h"

#include <QString>

#include <functional>

// Pixel size of a text for a canvas size.
using FontSizeFunction = std::function<int(const QSize &canvas)>;

// A one-line text with its top-left corner at a picture point, kept on the
// canvas: 2 pixels off the left and right edges, none at the top and bottom.
class WndMsg final : public PaintUnit
{
public:
    WndMsg(const QString &text, const ratio_point &topLeft, FontSizeFunction fontSize,
           const QColor &color, const QColor &defaultColor, const QSize &canvasSize);

    void paint(QPainter *painter) override;
    QRect rect() const override;

    const QString &text() const { return m_text; }
    const ratio_point &topLeft() const { return m_topLeft; }

private:
    int pixelSize() const;

    ratio_point m_topLeft;
    QString m_text;
    FontSizeFunction m_fontSize;
};
