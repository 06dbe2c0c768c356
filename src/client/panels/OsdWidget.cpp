/*
 * Places the two boxes over the preview, loads and saves them as JSON and lets the user drag them.
 * Each box is a label with a paint unit and a shown flag, and setShown changes the flag and the
 * unit together. A drag arrives either through eventFilter, from the label's own mouse events, or
 * through event(), from the panel's. Both keep their point in mPressPos, in label coordinates for
 * the first and panel coordinates for the second.
 */
#include "OsdWidget.h"

#include "OsdLabel.h"
#include "identity_placement.h"
#include "module_check.h"
#include "panel_module_factory.h"

#include <client/overlay/PaintController.h>
#include <client/video/VideoCanvas.h>
#include <client/video/VideoWnd.h>

#include <QDebug>
#include <QMouseEvent>

namespace {

constexpr int kRefWidth = 352;
constexpr int kRefHeight = 288;

QRect boxRect(const QJsonObject &box)
{
    // A missing position reads as -1 and a missing size as 0; with both sizes 0 the rectangle is
    // null, and setShown then does not place the box again.
    return QRect(box.value("X").toInt(-1), box.value("Y").toInt(-1), box.value("W").toInt(0),
                 box.value("H").toInt(0));
}

QJsonObject boxJson(bool shown, const QRect &r)
{
    // Writes the keys that boxRect and configFromJson read, so a saved box can be loaded back.
    return QJsonObject{
        {"Visible", shown}, {"X", r.x()}, {"Y", r.y()}, {"W", r.width()}, {"H", r.height()}};
}

} // namespace

const module_descriptor kOsdModule = {MODULE_OSD, &createPanelModule<OsdWidget>};

OsdWidget::OsdWidget(QWidget *parent)
    : ConfigWidget(parent), PanelModule(this, MODULE_OSD, LUMI_MODULE_CHECK_TEXT(MODULE_OSD))
{
    setObjectName("OsdWidget");
    mRequestTitle = "OSD: ";
    QWidget *canvas = videoWnd()->canvas();
    // The panel gives the size the label scales by, while the canvas is the label's parent.
    mChnNameLabel = new OsdLabel(kRefWidth, kRefHeight, this, canvas);
    mChnNameLabel->setText(tr("通道名OSD"));
    // The filter sees the mouse events before the label's own handlers accept them.
    mChnNameLabel->installEventFilter(this);
    mChnNameUnit = painter()->addWidget(mChnNameLabel, &identityPlacement);
    // Hidden at first, in step with mChnNameShown, which starts false.
    painter()->setUnitVisible(mChnNameUnit, false);

    mTimeLabel = new OsdLabel(kRefWidth, kRefHeight, this, canvas);
    mTimeLabel->setText(tr("时间OSD"));
    mTimeLabel->installEventFilter(this);
    mTimeUnit = painter()->addWidget(mTimeLabel, &identityPlacement);
    painter()->setUnitVisible(mTimeUnit, false);
}

OsdWidget::~OsdWidget() = default;

PaintController *OsdWidget::painter() const
{
    return videoWnd()->paintController();
}

void OsdWidget::setShown(int unit, OsdLabel *label, bool &shown, bool visible)
{
    shown = visible;
    painter()->setUnitVisible(unit, visible);
    // A box hidden through a resize still has the old size's pixels.
    if (visible && !label->refRect().isNull())
        label->setReferenceGeometry(label->refRect());
}

PanelModule::CommandTable OsdWidget::commands() const
{
    // Static, so the rows outlive the call however the returned table holds them.
    static const CommandRow rows[] = {
        {CMD_START, &onStart},
        {CMD_STOP, &onStop},
        {CMD_SET_CONFIG, &onSetConfig},
        {CMD_GET_CONFIG, &onGetConfig},
    };
    return rows;
}

void OsdWidget::clearDrawing()
{
    // Only the visibility goes; the reference rectangles stay. A later load with just "Visible"
    // true brings a box back at its last place.
    setShown(mChnNameUnit, mChnNameLabel, mChnNameShown, false);
    setShown(mTimeUnit, mTimeLabel, mTimeShown, false);
    painter()->repaint();
}

bool OsdWidget::loadConfig(const QJsonObject &data)
{
    configFromJson(data);
    // No load is refused here, so onSetConfig does not put -1 into the reply.
    return true;
}

QJsonObject OsdWidget::saveConfig()
{
    return configToJson();
}

void OsdWidget::configFromJson(const QJsonObject &data)
{
    if (data.contains("ChnNameOsd")) {
        const QJsonObject box = data.value("ChnNameOsd").toObject();
        // "X" alone decides whether a rectangle is read: a box with "Y" but no "X" keeps its
        // place.
        if (box.contains("X")) {
            const QRect rect = boxRect(box);
            qDebug() << "chnNameRect: " << rect;
            // Placed before the visibility is handled, because setShown derives the pixels again
            // from this rectangle.
            mChnNameLabel->setReferenceGeometry(rect);
        }
        if (box.contains("Visible")) {
            const bool visible = box.value("Visible").toBool(false);
            setShown(mChnNameUnit, mChnNameLabel, mChnNameShown, visible);
            qDebug("chnNameOsd set visible %d.", visible ? 1 : 0);
        }
    }
    if (data.contains("TimeOsd")) {
        const QJsonObject box = data.value("TimeOsd").toObject();
        if (box.contains("X")) {
            const QRect rect = boxRect(box);
            qDebug() << "timeRect: " << rect;
            mTimeLabel->setReferenceGeometry(rect);
        }
        if (box.contains("Visible")) {
            const bool visible = box.value("Visible").toBool(false);
            setShown(mTimeUnit, mTimeLabel, mTimeShown, visible);
            qDebug("timeOsd set visible %d.", visible ? 1 : 0);
        }
    }
    painter()->repaint();
}

QJsonObject OsdWidget::configToJson() const
{
    return QJsonObject{{"ChnNameOsd", boxJson(mChnNameShown, mChnNameLabel->refRect())},
                       {"TimeOsd", boxJson(mTimeShown, mTimeLabel->refRect())}};
}

bool OsdWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mChnNameLabel && watched != mTimeLabel)
        return ConfigWidget::eventFilter(watched, event);
    auto *label = static_cast<OsdLabel *>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        mPressPos = static_cast<QMouseEvent *>(event)->pos();
    } else if (event->type() == QEvent::MouseMove) {
        // Both points are in label coordinates, as dragFromPress expects.
        label->dragFromPress(static_cast<QMouseEvent *>(event)->pos(), mPressPos);
    }
    // False lets the event go on to the label, which accepts it, so event() does not move the box
    // a second time.
    return false;
}

bool OsdWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint cursor = static_cast<QMouseEvent *>(event)->pos();
        // Only boxes on screen can be taken.
        if (mChnNameShown && mChnNameLabel->geometry().contains(cursor)) {
            // The name box is tested first and wins where the two overlap.
            mChnNamePressed = true;
            mPressPos = cursor;
        } else if (mTimeShown && mTimeLabel->geometry().contains(cursor)) {
            mTimePressed = true;
            mPressPos = cursor;
        }
        break;
    }
    case QEvent::MouseMove: {
        OsdLabel *label = mChnNamePressed ? mChnNameLabel : (mTimePressed ? mTimeLabel : nullptr);
        if (label) {
            // Moves mPressPos on to the cursor, so each move adds only the step since the last
            // one.
            label->dragFromLast(static_cast<QMouseEvent *>(event)->pos(), &mPressPos);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        mChnNamePressed = false;
        mTimePressed = false;
        break;
    case QEvent::Resize:
        // Hidden boxes are left out, as setShown places them anew when they are shown.
        if (mChnNameShown)
            mChnNameLabel->setReferenceGeometry(mChnNameLabel->refRect());
        if (mTimeShown)
            mTimeLabel->setReferenceGeometry(mTimeLabel->refRect());
        break;
    default:
        break;
    }
    return ConfigWidget::event(event);
}
