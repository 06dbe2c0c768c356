/*
 * Shows numbered text boxes over the video and lets the mouse drag them. Each entry of mOsdList
 * ties a label to its paint unit and a shown flag, and its index is the box's place in the
 * config's OsdList. A load creates entries as needed, and a save reads positions back from the
 * labels, so drags are included. Mouse events arrive by two routes, through the filter on each
 * label and through the widget's own event, and both share mPressPos and mPressedIndex.
 */
#include "MultiOsdWidget.h"

#include "OsdLabel.h"
#include "identity_placement.h"
#include "module_check.h"
#include "panel_limits.h"
#include "panel_module_factory.h"

#include <client/overlay/PaintController.h>
#include <client/video/VideoCanvas.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QJsonArray>
#include <QMouseEvent>

namespace {

// Side of the square reference space in which the config gives X, Y, W and H.
constexpr int kRefSize = 1024;

} // namespace

const module_descriptor kMultiOsdModule = {MODULE_MULTI_OSD, &createPanelModule<MultiOsdWidget>};

MultiOsdWidget::MultiOsdWidget(QWidget *parent)
    : ConfigWidget(parent),
      PanelModule(this, MODULE_MULTI_OSD, LUMI_MODULE_CHECK_TEXT(MODULE_MULTI_OSD))
{
    setObjectName("MultiOsdWidget");
    mRequestTitle = "MULTIOSD: ";
}

// The labels belong to the canvas and the units to its controller.
MultiOsdWidget::~MultiOsdWidget() = default;

PaintController *MultiOsdWidget::painter() const
{
    return videoWnd()->paintController();
}

void MultiOsdWidget::setShown(OsdEntry &entry, bool visible)
{
    // configToJson reports this flag, and presses and resizes test it, so visibility has to change
    // through here and not on the unit alone.
    entry.shown = visible;
    painter()->setUnitVisible(entry.unitId, visible);
    // A box hidden through a resize still has the old size's pixels.
    if (visible && !entry.label->refRect().isNull())
        entry.label->setReferenceGeometry(entry.label->refRect());
}

int MultiOsdWidget::indexOf(QObject *label) const
{
    for (size_t i = 0; i < mOsdList.size(); ++i) {
        if (mOsdList[i].label == label)
            return int(i);
    }
    // Tells eventFilter that the object is not one of the boxes.
    return -1;
}

PanelModule::CommandTable MultiOsdWidget::commands() const
{
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

void MultiOsdWidget::hideDrawing()
{
    hideAll();
}

bool MultiOsdWidget::loadConfig(const QJsonObject &data)
{
    return configFromJson(data);
}

QJsonObject MultiOsdWidget::saveConfig()
{
    return configToJson();
}

void MultiOsdWidget::hideAll()
{
    // This also clears the shown flags, so a save made afterwards reports the boxes as not
    // visible.
    for (OsdEntry &entry : mOsdList)
        setShown(entry, false);
    painter()->repaint();
}

bool MultiOsdWidget::configFromJson(const QJsonObject &data)
{
    const QJsonArray list = data.value("OsdList").toArray();
    // Each box is a widget that lives as long as the panel.
    if (!withinPanelLimit("text boxes", list.size(), kMaxAreas))
        return false;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject box = list.at(i).toObject();
        const bool visible = box.value("Visible").toBool(false);
        // Without an X the rectangle stays invalid, as it does with a width or height of 0, and
        // the box then keeps the geometry it had. X 100, Y 50, W 200 and H 40 would move it.
        QRect rect;
        if (box.contains("X"))
            rect = QRect(box.value("X").toInt(-1), box.value("Y").toInt(-1),
                         box.value("W").toInt(0), box.value("H").toInt(0));
        // The index rises by one from 0, so a new entry is appended exactly at position i.
        // Existing labels are used again by later loads.
        if (size_t(i) >= mOsdList.size()) {
            OsdEntry entry;
            entry.label = new OsdLabel(kRefSize, kRefSize, this, videoWnd()->canvas());
            entry.label->setText(QString::number(i + 1));
            // Sends the label's mouse events through eventFilter, which finds the box again by its
            // pointer.
            entry.label->installEventFilter(this);
            entry.unitId = painter()->addWidget(entry.label, &identityPlacement);
            // The new unit stays hidden until setShown below applies the config's Visible, after
            // the geometry is set.
            painter()->setUnitVisible(entry.unitId, false);
            mOsdList.push_back(entry);
        }
        OsdEntry &entry = mOsdList[size_t(i)];
        if (rect.isValid())
            entry.label->setReferenceGeometry(rect);
        setShown(entry, visible);
        qDebug() << i << rect << visible;
    }
    painter()->repaint();
    return true;
}

QJsonObject MultiOsdWidget::configToJson() const
{
    QJsonArray list;
    for (const OsdEntry &entry : mOsdList) {
        // Taken from the label in reference units, so the reply does not depend on the widget's
        // present size.
        const QRect r = entry.label->refRect();
        list.append(QJsonObject{{"Visible", entry.shown},
                                {"X", r.x()},
                                {"Y", r.y()},
                                {"W", r.width()},
                                {"H", r.height()}});
    }
    return QJsonObject{{"OsdList", list}};
}

bool MultiOsdWidget::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return ConfigWidget::eventFilter(watched, event);
    OsdLabel *label = mOsdList[size_t(index)].label;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // This position is relative to the label, which moves along with the drag, so the press
        // point stays fixed for the whole drag. In event the positions are relative to this
        // widget, and the last position is handed over by address instead.
        mPressPos = static_cast<QMouseEvent *>(event)->pos();
        mPressedIndex = index;
        qDebug() << "event filter 'mouse press'" << index;
        break;
    case QEvent::MouseMove: {
        label->dragFromPress(static_cast<QMouseEvent *>(event)->pos(), mPressPos);
        qDebug() << "event filter 'mouse move'";
        break;
    }
    case QEvent::MouseButtonRelease:
        mPressedIndex = -1;
        qDebug() << "event filter 'mouse release'";
        break;
    default:
        break;
    }
    // False lets the label go on to handle the event itself.
    return false;
}

bool MultiOsdWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // The cursor is relative to this widget and a label's geometry to its parent, the canvas,
        // so the test needs both to share an origin. Where boxes overlap, the one earliest in the
        // list is taken.
        const QPoint cursor = static_cast<QMouseEvent *>(event)->pos();
        for (size_t i = 0; i < mOsdList.size(); ++i) {
            // Only boxes on screen can be taken.
            if (mOsdList[i].shown && mOsdList[i].label->geometry().contains(cursor)) {
                mPressedIndex = int(i);
                mPressPos = cursor;
                qDebug() << "event 'mouse press'" << mPressedIndex;
                break;
            }
        }
        break;
    }
    case QEvent::MouseMove:
        // The index is -1 when no box was pressed, so moves over empty picture drag nothing.
        if (mPressedIndex >= 0 && size_t(mPressedIndex) < mOsdList.size()) {
            OsdLabel *label = mOsdList[size_t(mPressedIndex)].label;
            label->dragFromLast(static_cast<QMouseEvent *>(event)->pos(), &mPressPos);
            qDebug() << "event 'mouse move'";
        }
        break;
    case QEvent::MouseButtonRelease:
        mPressedIndex = -1;
        qDebug() << "event 'mouse release'";
        break;
    case QEvent::Resize:
        // Setting the same reference rectangle again fits the box to the new size. Hidden boxes
        // are skipped because setShown does this when they reappear.
        for (const OsdEntry &entry : mOsdList) {
            if (entry.shown)
                entry.label->setReferenceGeometry(entry.label->refRect());
        }
        break;
    default:
        break;
    }
    // The base gets the event in every case, so its own handling, including the resize, still
    // takes place.
    return ConfigWidget::event(event);
}
