#pragma once

#include "ConfigWidget.h"
#include "PanelModule.h"

#include <client/common/module_factory.h>

#include <QBitArray>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QVector>

// The motion-detection area: a grid of cells over the preview, set with a
// left drag or click, cleared with any other button.
class MdWidget : public ConfigWidget, public PanelModule
{
    Q_OBJECT
public:
    explicit MdWidget(QWidget *parent);

    void drawScope();
    void clearScope(bool dropGrid);
    void applyBand(bool set);
    // A grid beyond the panel's limits is refused: false, nothing changes.
    bool configFromJson(const QJsonObject &data);
    QJsonObject configToJson() const;

    void setVisible(bool visible) override;

    int drawnCells() const { return mDrawnCells; }

protected:
    void clearDrawing() override;
    void clearCurrent() override;
    bool loadConfig(const QJsonObject &data) override;
    QJsonObject saveConfig() override;
    CommandTable commands() const override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Cells beyond a row, the columns or the rows count as clear.
    bool cellSet(int r, int c) const;

    int mCols = 0;
    QVector<QBitArray> mScope;
    QVector<int> mPaintIds;
    QPoint mPressPos;
    QVector<int> mBandIds;
    QRect mBand;
    int mDrawnCells = 0;
};

extern const module_descriptor kMdModule;
