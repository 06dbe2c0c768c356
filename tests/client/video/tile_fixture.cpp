/*
 * Feeds looping one-colour clips to a video tile and gathers what comes out, as snapshot outcomes
 * or as counts of matching pixels. A clip_feeder keeps a reference to its clip, which colourClip's
 * static cache keeps valid for the whole run.
 */
#include "tile_fixture.h"

#include "client/video/VideoWnd.h"

#include <map>

namespace tile_test {

const playsdk_test::clip &colourClip(const QString &colour)
{
    static std::map<QString, playsdk_test::clip> clips;
    auto it = clips.find(colour);
    if (it == clips.end())
        it = clips
                 .emplace(colour, playsdk_test::make_clip(playsdk_test::codec::h264,
                                                          "color=c=" + colour, 320, 240, 25))
                 .first;
    return it->second;
}

clip_feeder::clip_feeder(VideoWnd *tile, const playsdk_test::clip &c) : m_tile(tile), m_clip(c)
{
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, &clip_feeder::feedOnce);
}

void clip_feeder::feedOnce()
{
    // At the end of a turn the clip is wrapped again from m_number on, so frame numbers keep
    // rising over the loop.
    if (m_next >= m_frames.size()) {
        m_frames = playsdk_test::wrap_units(m_clip, m_number);
        m_number += uint32_t(m_frames.size());
        m_next = 0;
        if (m_frames.empty())
            return;
    }
    const QByteArray &f = m_frames[m_next++];
    m_tile->inputFrame(FLINK_STREAM_MAIN, reinterpret_cast<const kuvo_frame_hdr *>(f.constData()));
}

snapshot_log::snapshot_log(VideoWnd *tile)
{
    // The lambda writes into this log, so the log must stay in place while the tile can still
    // emit.
    QObject::connect(tile, &VideoWnd::snapshotFinished, tile,
                     [this](bool ok, const QString &path) { outcomes.emplace_back(ok, path); });
}

int countNear(const QImage &img, const QRect &rect, const QColor &want, int tol)
{
    int n = 0;
    // Clipped to the picture; a rect wholly outside it counts 0.
    const QRect r = rect & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (playsdk_test::near(img.pixelColor(x, y), want, tol))
                ++n;
        }
    }
    return n;
}

} // namespace tile_test
