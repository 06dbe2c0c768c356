/*
 * Owns the paint units: one list per kind gives the drawing order, and a hash finds a unit by its
 * id; both must hold the same units. Removing a unit only sets a flag, and the memory is freed
 * later by deleteRemoved, which runs from a paint pass, a purge or a queued call. Changes to a
 * unit reach the screen at the next paintAll, which repaint asks for by a signal.
 */
#include "PaintController.h"

#include "PaintUnit.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>

PaintController::PaintController(QWidget *client, const QColor &defaultColor)
    : m_client(client), m_defaultColor(defaultColor)
{
    if (!client)
        qFatal("client != NULL");
}

PaintController::~PaintController()
{
    for (auto &list : m_lists) {
        for (PaintUnit *u : list)
            delete u;
        list.clear();
    }
}

int PaintController::nextId()
{
    // Ids only grow; after INT_MAX of them the count starts again at 1,
    // stepping over every id still in use.
    do {
        // The count starts from 0, so the first id is 1 and 0 stays free to mean "none".
        m_lastId = m_lastId == INT_MAX ? 1 : m_lastId + 1;
    } while (m_byId.contains(m_lastId));
    return m_lastId;
}

int PaintController::adopt(PaintUnit *unit, ListIndex list)
{
    unit->setId(nextId());
    m_lists[list].push_back(unit);
    m_byId.insert(unit->id(), unit);
    return unit->id();
}

void PaintController::revive(PaintUnit *unit, const QColor &color)
{
    // A revived unit shows, like a new one.
    unit->setRemoved(false);
    unit->setHidden(false);
    unit->setColor(color);
}

void PaintController::removeUnit(int id)
{
    // value() gives a null pointer for an unknown id, so 0 or the id of a deleted unit is ignored
    // here and in the setters below.
    if (PaintUnit *u = m_byId.value(id))
        u->setRemoved(true);
}

void PaintController::removeUnits(const QVector<int> &ids)
{
    for (int id : ids)
        removeUnit(id);
}

void PaintController::setUnitColor(int id, const QColor &color)
{
    if (PaintUnit *u = m_byId.value(id))
        u->setColor(color);
}

void PaintController::setUnitsColor(const QVector<int> &ids, const QColor &color)
{
    for (int id : ids)
        setUnitColor(id, color);
}

void PaintController::setUnitVisible(int id, bool visible)
{
    if (PaintUnit *u = m_byId.value(id))
        u->setHidden(!visible);
}

void PaintController::setUnitsVisible(const QVector<int> &ids, bool visible)
{
    for (int id : ids)
        setUnitVisible(id, visible);
}

QColor PaintController::unitColor(int id) const
{
    if (PaintUnit *u = m_byId.value(id))
        return u->currentColor();
    return QColor();
}

bool PaintController::clientPaints() const
{
    return m_client && m_client->isVisible() && m_client->updatesEnabled();
}

void PaintController::repaint()
{
    emit repaintRequested();
    if (m_purgeQueued || clientPaints())
        return;
    // No pass may come for a long time (a hidden replay with analytics keeps
    // removing units): free them on the next turn of the event loop, after
    // the caller had its chance to revive them.
    m_purgeQueued = true;
    // With this as the context object, Qt drops the call if the controller is destroyed first. The
    // client is tested again because it may have become paintable meanwhile; its paint pass then
    // does the freeing.
    QTimer::singleShot(0, this, [this] {
        m_purgeQueued = false;
        if (!clientPaints())
            deleteRemoved();
    });
}

void PaintController::purgeRemoved()
{
    deleteRemoved();
}

void PaintController::deleteRemoved()
{
    for (auto &list : m_lists) {
        // A partition moves the removed units whole to the tail, where they can still be deleted;
        // std::remove_if would leave unspecified pointers there. The stable form keeps the drawing
        // order of the rest.
        auto keep = std::stable_partition(list.begin(), list.end(),
                                          [](PaintUnit *u) { return !u->isRemoved(); });
        for (auto it = keep; it != list.end(); ++it) {
            // The id is read from the unit, so the hash entry has to go before the delete.
            m_byId.remove((*it)->id());
            delete *it;
        }
        list.erase(keep, list.end());
    }
}

void PaintController::paintAll(QPainter *painter)
{
    bool anyRemoved = false;
    for (auto &list : m_lists) {
        for (PaintUnit *u : list) {
            // Widget units are painted even in the default colour, because their paint() is what
            // hides the real widget. A removed one thus gets this last call before it is deleted.
            if (u->currentColor() != m_defaultColor || u->type() == PaintUnit::TypeWidget)
                u->paint(painter);
            else
                u->markPainted();
            anyRemoved = anyRemoved || u->isRemoved();
        }
    }
    // Deleting waits until the loops are over, since erasing from a list would invalidate the
    // iterators in use.
    if (anyRemoved)
        deleteRemoved();
}

void PaintController::resize()
{
    // m_client becomes null when the client widget is destroyed; the units then get an empty size.
    const QSize size = m_client ? m_client->size() : QSize();
    for (auto &list : m_lists) {
        for (PaintUnit *u : list)
            u->setCanvasSize(size);
    }
}
