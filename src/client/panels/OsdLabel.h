#pragma once

#include <client/widgets/Label.h>

#include <QRect>

// A box standing for one on-screen text of the camera: a label over the
// preview that keeps its rectangle in the camera's reference space and maps
// it to and from the pixels of the panel the preview fills.
class OsdLabel : public Label
{
    Q_OBJECT
public:
    OsdLabel(int refWidth, int refHeight, QWidget *videoWnd, QWidget *parent);

    QRect toReference(const QRect &pixels) const;
    QRect fromReference(const QRect &reference) const;
    void moveClamped(const QRect &pixels);
    // A drag by the label's own events: the box follows the cursor (label
    // coordinates) from where it was pressed.
    void dragFromPress(const QPoint &cursor, const QPoint &pressPos);
    // A drag the panel's events carry: the box follows the cursor (panel
    // coordinates) from its last place, which becomes the cursor.
    void dragFromLast(const QPoint &cursor, QPoint *lastPos);
    void setReferenceGeometry(const QRect &reference);

    QRect refRect() const { return mRefRect; }

protected:
    // The drag is the panel's (through its filter): the press must not travel
    // on to the preview as well, or the box would move twice.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int refWidth;
    int refHeight;
    QRect mRefRect;
    QWidget *videoWnd;
};
