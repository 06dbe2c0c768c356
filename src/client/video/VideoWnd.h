#pragma once

#include "client/device/flink_types.h"
#include "log_limiter.h"

#include <client/overlay/ratio_point.h>
#include <client/overlay/ratio_rect.h>
#include <client/widgets/Widget.h>

#include <QTimer>
#include <QVector>

#include <atomic>
#include <cstdint>

class BorderDrawer;
class OsdDrawer;
class PaintController;
class SmartDrawer;
class VideoCanvas;

// One video tile: a native child window into which the playback SDK decodes
// and draws one stream, with its overlay canvas (channel label, focus border,
// scan-code rectangle and whatever panels draw) kept exactly over it. Frames
// arrive on the stream thread through inputFrame(); everything else runs on
// the GUI thread.
class VideoWnd : public Widget
{
    Q_OBJECT
public:
    // mode 0 (1 alike): live or playback tile, zoomable; 2: configuration
    // preview, never zoomed.
    VideoWnd(int wndIdx, int mode, QWidget *parent);
    ~VideoWnd() override;

    void openStream();
    // Closes the SDK stream; the port is released when asked or on tile 0.
    void closeStream(bool releasePort);
    // Stream thread: one whole frame (header and payload).
    void inputFrame(flink_stream_id kind, const kuvo_frame_hdr *frame);

    void setChn(int chn);
    int chn() const { return m_chn.load(std::memory_order_relaxed); }
    int wndIdx() const { return m_wndIdx; }
    int playPort() const { return mPlayPort.load(std::memory_order_relaxed); }
    void setFocusBorder(bool visible, bool permanent);
    void setOsdVisible(bool visible);
    void setSmartVisible(bool visible);
    void setBarcodeRect(bool enabled, const ratio_rect &rect);
    void setPlaySpeed(int speed);
    void setZoom(const ratio_rect &zoom);
    void resetZoom();
    bool isZoomed() const;
    ratio_rect zoom() const { return m_zoom; }
    // A JPEG of the next displayed picture; snapshotFinished tells the outcome.
    void armSnapshot();
    // Where snapshots go, asked at each snapshot; the program hands its
    // settings' picture folder here. Without one every snapshot fails.
    using picture_folder_fn = QString (*)();
    static void setPictureFolderSource(picture_folder_fn source);
    // Milliseconds of system_util::now_ms of the last counted video frame.
    uint64_t lastVideoTime() const { return m_lastVideoMs.load(std::memory_order_relaxed); }

    PaintController *paintController() const;
    VideoCanvas *canvas() const { return m_canvas; }
    QPaintEngine *paintEngine() const override;
    SmartDrawer *smartDrawer() const { return m_smart; }

    // The SDK's display callback of an armed port (SDK thread).
    static void onDisplayFrame(int port, const char *buf, int size, int width, int height,
                               int stamp, int type, int reserved);

signals:
    void zoomStatusChanged();
    void wndClicked(int wndIdx);
    void wndDbClicked(int wndIdx);
    // ok: the JPEG at path was written; otherwise no picture came within 3 s,
    // the stream closed or the file could not be written (path empty).
    void snapshotFinished(bool ok, const QString &path);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void placeCanvas();
    void setSdkDraws(bool on);
    void setTileCursor(Qt::CursorShape shape);
    void checkNoVideo();
    void updateBarcodeVisibility();
    void reportSnapshot(bool ok, const QString &path);
    static void releaseDisplayCallback(int port);

    std::atomic<int> m_chn{-1};
    const int m_wndIdx;
    const int m_mode;
    std::atomic<int> mPlayPort{-1};
    const bool m_zoomable;
    VideoCanvas *m_canvas = nullptr;
    OsdDrawer *m_osd = nullptr;
    BorderDrawer *m_border = nullptr;
    SmartDrawer *m_smart = nullptr;
    ratio_rect m_zoom = ratio_rect::whole();
    ratio_point m_pressPoint; // {0/0, 0/0} until the first press
    std::atomic<uint64_t> m_lastVideoMs{0};
    QTimer m_noVideoTimer;
    bool m_smartVisible = false;
    // Under X11 the SDK alone draws the window while a stream is open.
    const bool m_nativeVideo;
    bool m_sdkDraws = false;
    QVector<int> m_barcodeIds;
    // Per-frame messages of the tile's video streams.
    log_limiter m_frameLog[2];
};
