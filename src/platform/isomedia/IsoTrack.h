#pragma once

// The sample table of one track while a file is written, and its 'trak' box
// at the end.

#include "BoxWriter.h"

#include <cstdint>
#include <vector>

namespace isomedia {

enum class MediaKind { Video, Audio };

class IsoTrack
{
public:
    IsoTrack(uint32_t id, MediaKind kind, uint32_t timescale);

    uint32_t id() const { return m_id; }
    MediaKind kind() const { return m_kind; }
    uint32_t timescale() const { return m_timescale; }
    uint32_t sampleCount() const { return uint32_t(m_sizes.size()); }
    uint32_t entryCount() const { return uint32_t(m_entries.size()); }

    uint32_t addEntry(std::vector<uint8_t> entry, uint16_t width, uint16_t height);
    // `newChunk`: the previous bytes in the media data were not this track's.
    bool addSample(uint32_t entry, uint64_t offset, uint32_t size, uint64_t dts, bool sync,
                   uint32_t ownDuration, bool newChunk);
    // Where the track starts on the movie's time line, in microseconds; negative
    // cuts its beginning.
    void setStartOffsetUs(int64_t us) { m_startUs = us; }

    uint64_t mediaDuration() const;
    uint64_t movieDuration(uint32_t movieTimescale) const;
    void write(BoxWriter &w, uint32_t movieTimescale) const;

private:
    struct ChunkRun
    {
        uint32_t firstChunk;
        uint32_t samplesPerChunk;
        uint32_t entry;
    };

    void writeEdits(BoxWriter &w, uint32_t movieTimescale) const;
    void writeSampleTable(BoxWriter &w) const;

    uint32_t m_id;
    MediaKind m_kind;
    uint32_t m_timescale;
    int64_t m_startUs = 0;
    uint16_t m_width = 0, m_height = 0;
    std::vector<std::vector<uint8_t>> m_entries;
    std::vector<uint32_t> m_sizes;
    std::vector<uint64_t> m_dts;
    std::vector<uint32_t> m_syncSamples; // 1-based
    bool m_allSync = true;
    uint32_t m_lastOwnDuration = 0;
    std::vector<uint64_t> m_chunkOffsets;
    std::vector<uint32_t> m_chunkSamples;
    std::vector<uint32_t> m_chunkEntries;
    uint32_t m_lastEntry = 0;
};

} // namespace isomedia
