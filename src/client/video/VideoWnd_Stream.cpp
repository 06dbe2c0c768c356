// The SDK port of a tile and the frames it is fed.
#include "VideoWnd.h"

#include "SmartDrawer.h"
#include "VideoCanvas.h"
#include "audio_player.h"
#include "platform/playsdk/z7_play_sdk.h"
#include "play_stream_header.h"
#include "snapshot_slot.h"
#include <client/common/system_util.h>

#include <client/overlay/PaintController.h>

#include <QTimer>

namespace {

// Picks the frames that move m_lastVideoMs on: the listed types, less the logo frames. The logo
// test applies only under KUVO_FRAME_STARTCODE; a listed type with another start code counts
// without it.
bool countsAsVideo(const kuvo_frame_hdr *frame)
{
    switch (frame->frame_type) {
    case 1:
    case 9:
    case 18:
    case 19:
    case 24:
    case 25:
    case 161:
    case 162:
    case 168:
        break;
    default:
        return false;
    }
    return !(frame->start_code == KUVO_FRAME_STARTCODE && kuvo_is_logo_frame(frame));
}

} // namespace

void VideoWnd::openStream()
{
    int port = mPlayPort.load(std::memory_order_relaxed);
    // A port kept by closeStream(false) is used again: it is still playing, so only the stream has
    // to be opened.
    if (port < 0) {
        port = Z7_MP4Play_GetFreePort();
        if (port < 0) {
            qCritical("Z7_MP4Play_GetFreePort failed.");
            return;
        }
        Z7_MP4Play_SetStreamOpenMode(port, 2);
        Z7_MP4Play_SetPlayerBufNumber(port, 50);
        Z7_MP4Play_SetRealPlayDelay(3, 5, 10);
        Z7_MP4Play_Play(port, Z7_WND(winId()));
        // Stored last, when the port is set up and playing. The release pairs with the acquire in
        // inputFrame(), so a feeding thread that sees the port also sees that setup done.
        mPlayPort.store(port, std::memory_order_release);
    }
    Z7_MP4Play_OpenStream(port, reinterpret_cast<const unsigned char *>(&playStreamHeader()),
                          sizeof(play_stream_header), 0x200000);
    setSdkDraws(true);
    QTimer::singleShot(0, this, [this] {
        m_canvas->setUpdatesEnabled(true);
        // The canvas paints only where its shape is: its pass must be asked for.
        paintController()->repaint();
    });
}

void VideoWnd::closeStream(bool releasePort)
{
    const int port = mPlayPort.load(std::memory_order_relaxed);
    if (port >= 0) {
        Z7_MP4Play_CloseStream(port);
        setSdkDraws(false);
        // Tile 0 gives up its port at every close, whatever releasePort says; the others keep
        // theirs for the next openStream() unless told to release it.
        if (releasePort || m_wndIdx == 0) {
            // Frames still on their way see no port from here on.
            mPlayPort.store(-1, std::memory_order_release);
            Z7_MP4Play_Stop(port);
        }
    }
    snapshot_slot::entry pending;
    // Runs without an open port too. Once the entry is taken here, the time-out finds nothing, so
    // the failure is reported once. The entry's own port is released, since mPlayPort may be -1 by
    // now.
    if (snapshot_slot::instance().takeByTile(this, &pending)) {
        releaseDisplayCallback(pending.port);
        reportSnapshot(false, QString());
    }
    QTimer::singleShot(0, this, [this] { m_canvas->setUpdatesEnabled(false); });
}

void VideoWnd::inputFrame(flink_stream_id kind, const kuvo_frame_hdr *frame)
{
    if (!frame)
        return;
    switch (kind) {
    case FLINK_STREAM_MAIN:
    case FLINK_STREAM_SUB: {
        const int port = mPlayPort.load(std::memory_order_acquire);
        // Main and sub stream have a limiter each, so a flood of messages on one does not silence
        // the other.
        log_limiter &log = m_frameLog[kind == FLINK_STREAM_MAIN ? 0 : 1];
        int skipped = 0;
        if (port < 0) {
            if (log.allow(&skipped))
                qCritical("Wnd %d chn %d mPlayPort %d not play.%s", m_wndIdx, chn(), port,
                          log_limiter::skippedNote(skipped).c_str());
            return;
        }
        // The length passed covers header and payload. The limiter is asked only after a failed
        // input, because allow() uses up the slot for the next second and fills in the skipped
        // count the message prints.
        if (!Z7_MP4Play_InputDataEx(port, reinterpret_cast<const unsigned char *>(frame),
                                    frame->frame_len + KUVO_FRAME_HDR_SIZE) &&
            log.allow(&skipped))
            qDebug("Send frame to port %d failed wnd[%d] chn[%d] ftype %#x fno %d.%s", port,
                   m_wndIdx, chn(), frame->frame_type, int(frame->frame_no),
                   log_limiter::skippedNote(skipped).c_str());
        // Counts a frame the SDK refused as well: the time tells that video arrives, not that it
        // is shown.
        if (countsAsVideo(frame))
            m_lastVideoMs.store(system_util::now_ms(), std::memory_order_relaxed);
        return;
    }
    case FLINK_STREAM_AUDIO:
        audio_player::instance()->input(frame);
        return;
    case FLINK_STREAM_SMART:
        m_smart->input(frame);
        return;
    default:
        return;
    }
}

void VideoWnd::setPlaySpeed(int speed)
{
    const int port = mPlayPort.load(std::memory_order_relaxed);
    // Without a port the speed is dropped here, not kept for the next openStream().
    if (port >= 0)
        Z7_MP4Play_SetPlaySpeed(port, speed);
}
