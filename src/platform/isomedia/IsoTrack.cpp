/*
 * Gathers the sizes, decode times, sync flags and chunk positions of one track's samples and turns
 * them into a 'trak' box. addSample() fills parallel vectors, some with one element per sample and
 * others with one per chunk, and needs an entry from addEntry() first. write() then emits the
 * headers, an optional edit list and the sample table, where repeated values are folded into runs.
 * mediaDuration() supplies both the header durations and the length of the last sample, so they
 * agree.
 */
#include "IsoTrack.h"

#include <algorithm>

namespace isomedia {

namespace {

void writeMatrix(BoxWriter &w)
{
    // The identity matrix: its last value is 2.30 fixed point, the other ones are 16.16.
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m)
        w.u32(v);
}

} // namespace

IsoTrack::IsoTrack(uint32_t id, MediaKind kind, uint32_t timescale)
    : m_id(id), m_kind(kind), m_timescale(timescale)
{}

uint32_t IsoTrack::addEntry(std::vector<uint8_t> entry, uint16_t width, uint16_t height)
{
    m_entries.push_back(std::move(entry));
    // The track header has a single size, so it takes the largest width and height of all entries.
    m_width = std::max(m_width, width);
    m_height = std::max(m_height, height);
    return uint32_t(m_entries.size());
}

bool IsoTrack::addSample(uint32_t entry, uint64_t offset, uint32_t size, uint64_t dts, bool sync,
                         uint32_t ownDuration, bool newChunk)
{
    if (entry == 0 || entry > m_entries.size())
        return false;
    // Rising times keep the unsigned differences in writeSampleTable() from wrapping. Both checks
    // come before any vector changes, so a refused sample leaves the track as it was.
    if (!m_dts.empty() && dts <= m_dts.back())
        return false;
    m_sizes.push_back(size);
    m_dts.push_back(dts);
    // The size after the push is the sample's 1-based number.
    if (sync)
        m_syncSamples.push_back(uint32_t(m_sizes.size()));
    else
        m_allSync = false;
    m_lastOwnDuration = ownDuration;
    // Only a chunk's first offset is kept; readers find the other samples by adding sizes, so a
    // chunk must be contiguous. A new entry also needs a new chunk, since 'stsc' names the entry
    // per chunk.
    if (newChunk || entry != m_lastEntry || m_chunkOffsets.empty()) {
        m_chunkOffsets.push_back(offset);
        m_chunkSamples.push_back(0);
        m_chunkEntries.push_back(entry);
    }
    ++m_chunkSamples.back();
    m_lastEntry = entry;
    return true;
}

uint64_t IsoTrack::mediaDuration() const
{
    if (m_dts.empty())
        return 0;
    // The last sample has no successor to measure against. Without its own duration it repeats the
    // previous gap, so times 0, 3000, 6000 give 9000; a lone sample gets one tick.
    uint64_t last = m_lastOwnDuration;
    if (last == 0)
        last = m_dts.size() > 1 ? m_dts.back() - m_dts[m_dts.size() - 2] : 1;
    return m_dts.back() + last;
}

uint64_t IsoTrack::movieDuration(uint32_t movieTimescale) const
{
    // With timescale 90000, 270000 ticks become 3000 movie units of 1/1000 s; a start of -500000
    // us then leaves 2500.
    const uint64_t media = mediaDuration() * movieTimescale / m_timescale;
    const int64_t start = m_startUs * int64_t(movieTimescale) / 1000000;
    const int64_t total = int64_t(media) + start;
    return total > 0 ? uint64_t(total) : 0;
}

void IsoTrack::write(BoxWriter &w, uint32_t movieTimescale) const
{
    const bool video = m_kind == MediaKind::Video;
    const uint64_t mediaDur = mediaDuration();
    BoxWriter::Box trak(w, "trak");
    {
        BoxWriter::Box tkhd(w, "tkhd", 1, 3); // enabled, in movie
        w.u64(0);
        w.u64(0);
        w.u32(m_id);
        w.u32(0);
        w.u64(movieDuration(movieTimescale));
        w.zeros(8);
        w.u16(0);             // layer
        w.u16(video ? 0 : 1); // alternate group
        w.u16(video ? 0 : 0x0100);
        w.u16(0);
        writeMatrix(w);
        // 16.16 fixed point: 1920 becomes 0x07800000.
        w.u32(video ? uint32_t(m_width) << 16 : 0);
        w.u32(video ? uint32_t(m_height) << 16 : 0);
    }
    writeEdits(w, movieTimescale);
    // mdia and minf stay open until the function returns, so the sample table lands inside them.
    BoxWriter::Box mdia(w, "mdia");
    {
        BoxWriter::Box mdhd(w, "mdhd", 1, 0);
        w.u64(0);
        w.u64(0);
        w.u32(m_timescale);
        w.u64(mediaDur);
        // Three five-bit letters, each less 0x60: 21, 14 and 4 pack into 0x55C4.
        w.u16(0x55C4); // "und"
        w.u16(0);
    }
    {
        BoxWriter::Box hdlr(w, "hdlr", 0, 0);
        w.u32(0);
        w.fourcc(video ? "vide" : "soun");
        w.zeros(12);
        const char *name = video ? "VideoHandler" : "SoundHandler";
        // Both names have 12 letters; the 13th byte is the terminating zero.
        w.bytes(reinterpret_cast<const uint8_t *>(name), 13);
    }
    BoxWriter::Box minf(w, "minf");
    if (video) {
        BoxWriter::Box vmhd(w, "vmhd", 0, 1);
        w.zeros(8);
    } else {
        BoxWriter::Box smhd(w, "smhd", 0, 0);
        w.zeros(4);
    }
    {
        BoxWriter::Box dinf(w, "dinf");
        BoxWriter::Box dref(w, "dref", 0, 0);
        w.u32(1);
        BoxWriter::Box url(w, "url ", 0, 1); // media in this file
    }
    writeSampleTable(w);
}

void IsoTrack::writeEdits(BoxWriter &w, uint32_t movieTimescale) const
{
    if (m_startUs == 0 || m_dts.empty())
        return;
    const uint64_t media = mediaDuration() * movieTimescale / m_timescale;
    BoxWriter::Box edts(w, "edts");
    BoxWriter::Box elst(w, "elst", 1, 0);
    // A start of 500000 us at movie timescale 1000 gives an empty edit of 500, followed by the
    // whole media from time 0.
    if (m_startUs > 0) {
        w.u32(2);
        w.u64(uint64_t(m_startUs) * movieTimescale / 1000000);
        w.u64(uint64_t(-1)); // empty edit
        w.u32(0x00010000);
        w.u64(media);
        w.u64(0);
        w.u32(0x00010000);
    } else {
        // The edit's duration counts in movie units but its media time in track units. Cutting
        // 200000 us at timescales 1000 and 90000 takes 200 off the duration and starts at 18000. A
        // cut beyond the media's end leaves duration 0.
        const uint64_t cutMedia = uint64_t(-m_startUs) * m_timescale / 1000000;
        const uint64_t cutMovie = uint64_t(-m_startUs) * movieTimescale / 1000000;
        w.u32(1);
        w.u64(media > cutMovie ? media - cutMovie : 0);
        w.u64(cutMedia);
        w.u32(0x00010000);
    }
}

void IsoTrack::writeSampleTable(BoxWriter &w) const
{
    BoxWriter::Box stbl(w, "stbl");
    {
        BoxWriter::Box stsd(w, "stsd", 0, 0);
        w.u32(uint32_t(m_entries.size()));
        for (const auto &e : m_entries)
            w.bytes(e.data(), e.size());
    }
    {
        std::vector<std::pair<uint32_t, uint32_t>> runs; // count, delta
        for (size_t i = 0; i < m_dts.size(); ++i) {
            // Times 0, 3000, 6000, 10000 with no own duration give the runs (2, 3000) and (2,
            // 4000).
            const uint64_t next = i + 1 < m_dts.size() ? m_dts[i + 1] : mediaDuration();
            const uint32_t delta = uint32_t(next - m_dts[i]);
            if (!runs.empty() && runs.back().second == delta)
                ++runs.back().first;
            else
                runs.emplace_back(1, delta);
        }
        BoxWriter::Box stts(w, "stts", 0, 0);
        w.u32(uint32_t(runs.size()));
        for (const auto &r : runs) {
            w.u32(r.first);
            w.u32(r.second);
        }
    }
    // Leaving out 'stss' declares every sample a sync sample.
    if (!m_allSync) {
        BoxWriter::Box stss(w, "stss", 0, 0);
        w.u32(uint32_t(m_syncSamples.size()));
        for (uint32_t s : m_syncSamples)
            w.u32(s);
    }
    {
        std::vector<ChunkRun> runs;
        for (size_t i = 0; i < m_chunkOffsets.size(); ++i) {
            // A chunk is listed only where the pattern changes: chunks of 5, 5 and 3 samples of
            // one entry give runs starting at chunks 1 and 3.
            if (!runs.empty() && runs.back().samplesPerChunk == m_chunkSamples[i] &&
                runs.back().entry == m_chunkEntries[i])
                continue;
            runs.push_back({uint32_t(i + 1), m_chunkSamples[i], m_chunkEntries[i]});
        }
        BoxWriter::Box stsc(w, "stsc", 0, 0);
        w.u32(uint32_t(runs.size()));
        for (const auto &r : runs) {
            w.u32(r.firstChunk);
            w.u32(r.samplesPerChunk);
            w.u32(r.entry);
        }
    }
    {
        const bool same =
            !m_sizes.empty() && std::all_of(m_sizes.begin(), m_sizes.end(),
                                            [&](uint32_t s) { return s == m_sizes.front(); });
        BoxWriter::Box stsz(w, "stsz", 0, 0);
        // A nonzero size here applies to all samples; 0 says that a list of sizes follows.
        w.u32(same ? m_sizes.front() : 0);
        w.u32(uint32_t(m_sizes.size()));
        if (!same)
            for (uint32_t s : m_sizes)
                w.u32(s);
    }
    // IsoFile passes offsets that only grow, so the last one decides whether 32 bits are enough.
    const bool wide = !m_chunkOffsets.empty() && m_chunkOffsets.back() > UINT32_MAX;
    BoxWriter::Box stco(w, wide ? "co64" : "stco", 0, 0);
    w.u32(uint32_t(m_chunkOffsets.size()));
    for (uint64_t o : m_chunkOffsets) {
        if (wide)
            w.u64(o);
        else
            w.u32(uint32_t(o));
    }
}

} // namespace isomedia
