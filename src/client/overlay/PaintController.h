#pragma once

#include "WndIconWidget.h"
#include "WndMsg.h"
#include "ratio_line.h"
#include "ratio_rect.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <vector>

class PaintUnit;
class QPainter;

// The retained drawing layer of one canvas (GUI thread only). Every add
// operation returns a paint id (0 = none) that stays valid until the paint
// pass after the unit's removal; ids are never handed out twice while the
// controller lives, so a stale id never acts on a newer unit. Nothing repaints
// by itself: callers call repaint() after their changes.
class PaintController : public QObject
{
    Q_OBJECT
public:
    PaintController(QWidget *client, const QColor &defaultColor);
    ~PaintController() override;

    int addBorder(const QColor &color, int width);
    int addLine(const ratio_line &line, const QColor &color, int width, int penStyle);
    // All segments or none: an invalid segment adds nothing and gives an
    // empty list.
    QVector<int> addLines(const QVector<ratio_line> &lines, const QColor &color, int width,
                          int penStyle);
    // The outline as four lines: top, bottom, left, right.
    QVector<int> addRect(const ratio_rect &rect, const QColor &color, int width, int penStyle);
    int addMsg(const QString &text, const ratio_point &topLeft, const QColor &color,
               FontSizeFunction fontSize);
    int addWidget(QWidget *widget, PlacementFunction placement);

    void removeUnit(int id);
    void removeUnits(const QVector<int> &ids);
    void setUnitColor(int id, const QColor &color);
    void setUnitsColor(const QVector<int> &ids, const QColor &color);
    void setUnitVisible(int id, bool visible);
    void setUnitsVisible(const QVector<int> &ids, bool visible);
    // Invalid for an id that is not in the lists.
    QColor unitColor(int id) const;

    // Asks the client for a paint pass. While the client cannot paint
    // (hidden, updates disabled) removed units are freed all the same.
    void repaint();
    // The paint pass: draws every unit that shows with the painter, in the
    // order lines, texts, borders, widgets, and deletes removed units.
    void paintAll(QPainter *painter);
    // Frees removed units without painting.
    void purgeRemoved();
    // Gives every unit the client's current size.
    void resize();

    QWidget *client() const { return m_client; }
    QColor defaultColor() const { return m_defaultColor; }
    int unitCount() const { return m_byId.size(); }
    PaintUnit *unit(int id) const { return m_byId.value(id); }

signals:
    // Emitted by repaint(); the canvas runs its pass from it.
    void repaintRequested();

private:
    enum ListIndex { LinesList, TextsList, BordersList, WidgetsList, ListCount };

    int adopt(PaintUnit *unit, ListIndex list);
    void revive(PaintUnit *unit, const QColor &color);
    void deleteRemoved();
    bool clientPaints() const;
    int nextId();

    QPointer<QWidget> m_client;
    QColor m_defaultColor;
    std::vector<PaintUnit *> m_lists[ListCount];
    QHash<int, PaintUnit *> m_byId;
    int m_lastId = 0;
    bool m_purgeQueued = false;
};
