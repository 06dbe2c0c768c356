#pragma once

#include "clip_maker.h"
#include "sdk_helpers.h"

#include <support/message_capture.h>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class VideoWnd;

namespace tile_test {

// A one-colour H.264 clip of 320 x 240, made once per colour and run.
const playsdk_test::clip &colourClip(const QString &colour);

// Hands the clip's frames to a tile as the stream thread does, in a loop of
// 25 frames a second, renumbered on every turn.
class clip_feeder : public QObject
{
public:
    clip_feeder(VideoWnd *tile, const playsdk_test::clip &c);
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    void feedOnce();

private:
    VideoWnd *m_tile;
    const playsdk_test::clip &m_clip;
    std::vector<QByteArray> m_frames;
    size_t m_next = 0;
    uint32_t m_number = 0;
    QTimer m_timer;
};

// The outcomes of a tile's snapshots, in order.
struct snapshot_log
{
    explicit snapshot_log(VideoWnd *tile);
    std::vector<std::pair<bool, QString>> outcomes;
};

// Collects the messages logged while it lives (any thread) instead of
// printing them.
using message_log = test_support::message_capture;

// Pixels near want (per channel) in rect of the picture.
int countNear(const QImage &img, const QRect &rect, const QColor &want, int tol = 40);

} // namespace tile_test
