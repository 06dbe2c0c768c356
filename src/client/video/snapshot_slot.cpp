/*
 * Keeps the armed snapshots in a vector under one mutex. arm() appends an entry with a new serial;
 * the take functions look one up by port, serial or tile and remove it under the same lock. When a
 * picture, a time-out and a close race for one entry, a single caller gets it and the others get
 * false.
 */
#include "snapshot_slot.h"

#include "VideoWnd.h"

#include <algorithm>

snapshot_slot &snapshot_slot::instance()
{
    static snapshot_slot self;
    return self;
}

bool snapshot_slot::arm(VideoWnd *tile, int port, int chn, const QString &pictureDir,
                        uint64_t *serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const entry &e : m_entries) {
        if (e.key == tile)
            return false;
    }
    entry e;
    // The raw pointer serves only for comparing; whether the tile still lives is asked of the
    // QPointer.
    e.key = tile;
    e.tile = tile;
    e.port = port;
    e.chn = chn;
    e.pictureDir = pictureDir;
    e.serial = ++m_lastSerial;
    *serial = e.serial;
    m_entries.push_back(std::move(e));
    return true;
}

namespace {

template <typename Pred>
bool takeFirst(std::vector<snapshot_slot::entry> &entries, snapshot_slot::entry *out, Pred pred)
{
    // Entries are appended in order of arming, so of two on one port the older goes first. Without
    // a match *out stays untouched.
    auto it = std::find_if(entries.begin(), entries.end(), pred);
    if (it == entries.end())
        return false;
    *out = std::move(*it);
    entries.erase(it);
    return true;
}

} // namespace

bool snapshot_slot::takeByPort(int port, entry *out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return takeFirst(m_entries, out, [port](const entry &e) { return e.port == port; });
}

bool snapshot_slot::takeBySerial(uint64_t serial, entry *out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return takeFirst(m_entries, out, [serial](const entry &e) { return e.serial == serial; });
}

bool snapshot_slot::takeByTile(const VideoWnd *tile, entry *out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return takeFirst(m_entries, out, [tile](const entry &e) { return e.key == tile; });
}

bool snapshot_slot::hasPort(int port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [port](const entry &e) { return e.port == port; });
}

size_t snapshot_slot::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
