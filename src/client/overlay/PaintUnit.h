/*
 * Holds what paint units have in common: an id, the canvas size, colours and two flags.
 * currentColor() folds flags and colour into one value, which a paint pass compares with the
 * default colour to decide whether to draw. markPainted() then records that value as the last one
 * painted.
 */
#pragma once

#include <QColor>
#include <QLine>
#include <QRect>
#include <QSize>
#include <QVector>

class QPainter;

// One retained shape, text or widget of a PaintController. Its current colour
// is the controller's default colour (transparent) while it is hidden or
// removed, so a paint pass simply leaves it out.
class PaintUnit
{
public:
    enum Type { TypeText = 1, TypeLine = 2, TypeBorder = 4, TypeWidget = 5 };
    enum Flag { FlagHidden = 2, FlagRemoved = 4 };

    PaintUnit(int type, const QColor &color, const QColor &defaultColor, const QSize &canvasSize);
    // A copy would carry the same id, while the controller's hash maps an id to a single unit.
    PaintUnit(const PaintUnit &) = delete;
    PaintUnit &operator=(const PaintUnit &) = delete;

    virtual void paint(QPainter *painter) = 0;
    virtual QLine line() const;
    virtual QRect rect() const;
    virtual QVector<QRect> rects() const;
    virtual ~PaintUnit();

    int type() const { return m_type; }
    // 0 until the controller adopts the unit.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    int flags() const { return m_flags; }
    bool isHidden() const { return m_flags & FlagHidden; }
    bool isRemoved() const { return m_flags & FlagRemoved; }
    void setHidden(bool on) { setFlag(FlagHidden, on); }
    void setRemoved(bool on) { setFlag(FlagRemoved, on); }

    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }
    QColor defaultColor() const { return m_defaultColor; }
    QColor currentColor() const
    {
        return m_flags & (FlagHidden | FlagRemoved) ? m_defaultColor : m_color;
    }
    // Differs from currentColor() between a change of colour or flags and the next paint pass.
    QColor lastPaintedColor() const { return m_lastPainted; }
    void markPainted() { m_lastPainted = currentColor(); }

    QSize canvasSize() const { return m_canvasSize; }
    void setCanvasSize(const QSize &s) { m_canvasSize = s; }

private:
    // Touches one bit only: hidden and removed together are 2 | 4 = 6, and clearing removed leaves
    // 6 & ~4 = 2, still hidden. That is why PaintController::revive clears both.
    void setFlag(int flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    QSize m_canvasSize;
    int m_type;
    int m_flags = 0;
    QColor m_color;
    QColor m_defaultColor;
    QColor m_lastPainted;
    int m_id = 0;
};
