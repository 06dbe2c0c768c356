#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class VideoWnd;

// The pending snapshots of the whole process, one at most per tile, shared
// between the GUI thread (arm, close, time-out) and the SDK's display threads.
// Entries belong to tiles, not to window indexes: views that reuse indexes
// never drop or take each other's snapshots.
class snapshot_slot
{
public:
    struct entry
    {
        const VideoWnd *key = nullptr;
        QPointer<VideoWnd> tile; // read on the GUI thread only
        int port = -1;
        int chn = -1;
        QString pictureDir;
        uint64_t serial = 0;
    };

    static snapshot_slot &instance();

    // False when the tile has a snapshot pending already.
    bool arm(VideoWnd *tile, int port, int chn, const QString &pictureDir, uint64_t *serial);
    // The first pending entry of the port, taken out of the table.
    bool takeByPort(int port, entry *out);
    bool takeBySerial(uint64_t serial, entry *out);
    // The tile's pending entry, taken out.
    bool takeByTile(const VideoWnd *tile, entry *out);
    bool hasPort(int port) const;
    size_t pendingCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<entry> m_entries;
    uint64_t m_lastSerial = 0;
};
