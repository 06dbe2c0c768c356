// The add operations of PaintController: validation, revival of removed
// units, and new units.
#include "PaintController.h"

#include "WndBorder.h"
#include "WndLine.h"

#include <QDebug>
#include <QWidget>

namespace {

// A fraction needs a non-zero denominator to become a position, and two ends that compare equal
// make no line.
bool validLine(const ratio_line &l)
{
    return l.p0.x.den != 0 && l.p0.y.den != 0 && l.p1.x.den != 0 && l.p1.y.den != 0 &&
           !(l.p0 == l.p1);
}

QSize canvasSizeOf(QWidget *client)
{
    return client ? client->size() : QSize();
}

} // namespace

// A removed border of the same width is reused before a new one is made, whatever its colour,
// since revive sets that. It keeps its id and its place in the list: if id 7 of width 2 was
// removed but not yet deleted, adding width 2 returns 7 again.
int PaintController::addBorder(const QColor &color, int width)
{
    if (width <= 0)
        return 0;
    for (PaintUnit *u : m_lists[BordersList]) {
        // The cast relies on adopt putting nothing but WndBorder units into this list; the loops
        // over the other lists rely on the same rule for their kinds.
        auto *b = static_cast<WndBorder *>(u);
        if (b->isRemoved() && b->borderWidth() == width) {
            revive(b, color);
            return b->id();
        }
    }
    auto *border = new WndBorder(width, color, m_defaultColor, canvasSizeOf(m_client));
    return adopt(border, BordersList);
}

int PaintController::addLine(const ratio_line &line, const QColor &color, int width, int penStyle)
{
    if (!validLine(line))
        return 0;
    for (PaintUnit *u : m_lists[LinesList]) {
        auto *l = static_cast<WndLine *>(u);
        if (l->isRemoved() && l->p0() == line.p0 && l->p1() == line.p1) {
            revive(l, color);
            l->setPenStyle(penStyle);
            return l->id();
        }
    }
    auto *newLine =
        new WndLine(line, width, penStyle, color, m_defaultColor, canvasSizeOf(m_client));
    return adopt(newLine, LinesList);
}

QVector<int> PaintController::addLines(const QVector<ratio_line> &lines, const QColor &color,
                                       int width, int penStyle)
{
    // The segments are checked in a loop of their own, so an invalid one returns before any unit
    // exists. addLine repeats the same check, so none of the ids collected below is 0.
    for (const ratio_line &l : lines) {
        if (!validLine(l))
            return {};
    }
    QVector<int> ids;
    ids.reserve(lines.size());
    for (const ratio_line &l : lines)
        ids.append(addLine(l, color, width, penStyle));
    return ids;
}

QVector<int> PaintController::addRect(const ratio_rect &r, const QColor &color, int width,
                                      int penStyle)
{
    // A zero width or height is refused as a whole: with w 0/1 the left and right edges would
    // coincide and the top and bottom ones would have no length.
    if (r.x.den == 0 || r.y.den == 0 || r.w.den == 0 || r.h.den == 0 || r.w.num == 0 ||
        r.h.num == 0) {
        qDebug("Invalid rect [%d/%d] [%d/%d] [%d/%d] [%d/%d].", r.x.num, r.x.den, r.y.num, r.y.den,
               r.w.num, r.w.den, r.h.num, r.h.den);
        return {};
    }
    return addLines(ratioRectToLines(r), color, width, penStyle);
}

int PaintController::addMsg(const QString &text, const ratio_point &topLeft, const QColor &color,
                            FontSizeFunction fontSize)
{
    if (text.isEmpty() || topLeft.x.den == 0 || topLeft.y.den == 0)
        return 0;
    for (PaintUnit *u : m_lists[TextsList]) {
        auto *m = static_cast<WndMsg *>(u);
        // A label that is removed and added again with the same text and place gets its former
        // unit and id back, provided no paint pass or purge has deleted it in between.
        if (m->isRemoved() && m->text() == text && m->topLeft().sameFractions(topLeft)) {
            revive(m, color);
            return m->id();
        }
    }
    auto *msg = new WndMsg(text, topLeft, std::move(fontSize), color, m_defaultColor,
                           canvasSizeOf(m_client));
    return adopt(msg, TextsList);
}

int PaintController::addWidget(QWidget *widget, PlacementFunction placement)
{
    if (!widget)
        return 0;
    for (PaintUnit *u : m_lists[WidgetsList]) {
        auto *w = static_cast<WndIconWidget *>(u);
        // A widget has at most one unit here. Adding it again while that unit is live changes
        // nothing and returns the existing id.
        if (w->widget() == widget) {
            if (w->isRemoved())
                revive(w, w->color());
            return w->id();
        }
    }
    // The red is never drawn. WndIconWidget::paint only compares the current colour with the
    // default one, so the colour just has to differ from the default for the widget to show.
    auto *widgetId = new WndIconWidget(widget, std::move(placement), QColor(255, 0, 0),
                                       m_defaultColor, canvasSizeOf(m_client));
    return adopt(widgetId, WidgetsList);
}
