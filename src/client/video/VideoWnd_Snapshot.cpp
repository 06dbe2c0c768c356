// Snapshots: a JPEG of the next picture the SDK displays on the tile's port.
#include "VideoWnd.h"

#include "platform/playsdk/z7_play_sdk.h"
#include "snapshot_path.h"
#include "snapshot_slot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>

namespace {
constexpr int kSnapshotTimeoutMs = 3000;

// The static is created by the first call, so a source set before the first snapshot is kept for
// it.
std::atomic<VideoWnd::picture_folder_fn> &pictureFolderSource()
{
    static std::atomic<VideoWnd::picture_folder_fn> source{nullptr};
    return source;
}

QString pictureFolder()
{
    const VideoWnd::picture_folder_fn source = pictureFolderSource().load();
    // With no source set the folder is empty, which armSnapshot() answers with a failed result.
    return source ? source() : QString();
}
} // namespace

void VideoWnd::setPictureFolderSource(picture_folder_fn source)
{
    pictureFolderSource().store(source);
}

void VideoWnd::armSnapshot()
{
    const int port = mPlayPort.load(std::memory_order_relaxed);
    const int channel = chn();
    const QString folder = pictureFolder();
    // The failure is posted, not emitted here, so the signal comes after the caller has returned
    // from armSnapshot().
    if (port < 0 || channel < 0 || folder.isEmpty()) {
        // No picture can come: the outcome is known at once.
        QTimer::singleShot(0, this, [this] { reportSnapshot(false, QString()); });
        return;
    }
    uint64_t serial = 0;
    if (!snapshot_slot::instance().arm(this, port, channel, folder, &serial))
        return; // one pending already: the next picture writes one file
    // The entry is in the table before the callback is set: an SDK thread may deliver a picture at
    // once, and without an entry the callback would only release itself.
    Z7_MP4Play_SetDisplayCallBack(port, &VideoWnd::onDisplayFrame);
    QTimer::singleShot(kSnapshotTimeoutMs, this, [this, serial] {
        snapshot_slot::entry e;
        // The serial names this one snapshot: a timer left over from a finished one finds nothing
        // and cannot time out a newer snapshot of the same tile.
        if (!snapshot_slot::instance().takeBySerial(serial, &e))
            return;
        releaseDisplayCallback(e.port);
        reportSnapshot(false, QString());
    });
}

void VideoWnd::releaseDisplayCallback(int port)
{
    // Cleared before the table is asked. In the other order, a snapshot armed between the check
    // and the clearing would lose its callback and run into its time-out.
    Z7_MP4Play_SetDisplayCallBack(port, nullptr);
    // A snapshot armed meanwhile on the same port keeps its callback.
    if (snapshot_slot::instance().hasPort(port))
        Z7_MP4Play_SetDisplayCallBack(port, &VideoWnd::onDisplayFrame);
}

void VideoWnd::reportSnapshot(bool ok, const QString &path)
{
    emit snapshotFinished(ok, path);
}

void VideoWnd::onDisplayFrame(int port, const char *buf, int size, int width, int height, int stamp,
                              int type, int reserved)
{
    snapshot_slot::entry e;
    if (!snapshot_slot::instance().takeByPort(port, &e)) {
        releaseDisplayCallback(port);
        return;
    }
    bool ok = false;
    const QString path = claimSnapshotFile(e.pictureDir, e.chn, QDateTime::currentDateTime());
    if (!path.isEmpty()) {
        // The claimed file exists already, empty, so its presence proves nothing: success needs a
        // non-zero return and bytes in the file.
        ok = Z7_MP4Play_ConvertToJpgFileEx(buf, size, width, height, stamp, type, reserved,
                                           QFile::encodeName(path).constData()) != 0 &&
             QFileInfo(path).size() > 0;
        if (!ok)
            QFile::remove(path);
    }
    releaseDisplayCallback(port);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Only copied on this thread. The queued call reads it on the application's thread, where a
    // tile deleted meanwhile is null and gets no report.
    QPointer<VideoWnd> tile = e.tile;
    const QString written = ok ? path : QString();
    QMetaObject::invokeMethod(
        app,
        [tile, ok, written] {
            if (tile)
                tile->reportSnapshot(ok, written);
        },
        Qt::QueuedConnection);
}
