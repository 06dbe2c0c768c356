#pragma once

// An MP4 file being written: 'ftyp', the media data as samples arrive, and
// the 'moov' when it is closed.

#include "IsoTrack.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace isomedia {

class IsoFile
{
public:
    IsoFile() = default;
    ~IsoFile(); // an unfinished file is closed without its 'moov'
    IsoFile(const IsoFile &) = delete;
    IsoFile &operator=(const IsoFile &) = delete;

    bool open(const std::string &path);
    bool isOpen() const { return m_file != nullptr; }

    // Returns the track id (1-based), 0 when no file is open.
    uint32_t newTrack(MediaKind kind, uint32_t timescale);
    IsoTrack *track(uint32_t id);
    // Returns the entry index (1-based), 0 for an unknown track or empty entry.
    uint32_t addSampleEntry(uint32_t trackId, std::vector<uint8_t> entry, uint16_t width = 0,
                            uint16_t height = 0);
    // DTS values rise strictly per track; `ownDuration` is the sample's length
    // when it ends the track (0: as long as the one before).
    bool addSample(uint32_t trackId, uint32_t entry, const uint8_t *data, size_t size, uint64_t dts,
                   bool sync, uint32_t ownDuration = 0);
    bool ioFailed() const { return m_ioFailed; }

    // Writes the 'moov' and the media data size; false on an I/O failure.
    bool close();

private:
    bool writeRaw(const void *data, size_t size);

    std::FILE *m_file = nullptr;
    std::vector<char> m_fileBuffer;
    uint64_t m_pos = 0;
    uint64_t m_mdatStart = 0; // the 8-byte 'free' box in front of 'mdat'
    uint32_t m_lastTrack = 0;
    bool m_ioFailed = false;
    std::vector<std::unique_ptr<IsoTrack>> m_tracks;
};

} // namespace isomedia
