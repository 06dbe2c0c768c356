/*
 * Writes an MP4 file front to back. open() puts down 'ftyp', a spare 'free' box and an 'mdat'
 * header, addSample() appends payload while the track records where it lies, and close() appends
 * the 'moov' and seeks back to fill in the 'mdat' size. m_pos is the offset of the next byte and
 * serves both the chunk offsets and that size. A track and its sample entry must exist before
 * samples use them.
 */
#include "IsoFile.h"

#include <algorithm>

namespace isomedia {

namespace {

constexpr uint32_t kMovieTimescale = 1000;
constexpr size_t kFileBufferSize = 1 << 20;

void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

IsoFile::~IsoFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool IsoFile::open(const std::string &path)
{
    if (m_file)
        return false;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    m_fileBuffer.resize(kFileBufferSize);
    // The stream uses this buffer until fclose(), so it must live as long as m_file, and it has to
    // be set before the first write.
    std::setvbuf(m_file, m_fileBuffer.data(), _IOFBF, m_fileBuffer.size());
    m_pos = 0;
    m_lastTrack = 0;
    m_ioFailed = false;
    m_tracks.clear();

    BoxWriter w;
    {
        BoxWriter::Box ftyp(w, "ftyp");
        w.fourcc("mp42");
        w.u32(0);
        w.fourcc("mp42");
        w.fourcc("isom");
    }
    // 'ftyp' takes 24 bytes, so 'free' starts at 24, the 'mdat' header at 32 and the payload at
    // 40.
    m_mdatStart = w.size();
    // Room to turn the 'mdat' header into its 64-bit form at close.
    w.u32(8);
    w.fourcc("free");
    w.u32(0);
    w.fourcc("mdat");
    if (!writeRaw(w.data().data(), w.size())) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

uint32_t IsoFile::newTrack(MediaKind kind, uint32_t timescale)
{
    if (!m_file || timescale == 0)
        return 0;
    // Ids are the index plus one, which track() relies on.
    const uint32_t id = uint32_t(m_tracks.size() + 1);
    m_tracks.push_back(std::make_unique<IsoTrack>(id, kind, timescale));
    return id;
}

IsoTrack *IsoFile::track(uint32_t id)
{
    return id >= 1 && id <= m_tracks.size() ? m_tracks[id - 1].get() : nullptr;
}

uint32_t IsoFile::addSampleEntry(uint32_t trackId, std::vector<uint8_t> entry, uint16_t width,
                                 uint16_t height)
{
    IsoTrack *t = track(trackId);
    if (!t || entry.empty())
        return 0;
    return t->addEntry(std::move(entry), width, height);
}

bool IsoFile::addSample(uint32_t trackId, uint32_t entry, const uint8_t *data, size_t size,
                        uint64_t dts, bool sync, uint32_t ownDuration)
{
    IsoTrack *t = track(trackId);
    if (!m_file || !t || size > UINT32_MAX)
        return false;
    // The track checks the entry and DTS before anything is written, so a refused sample leaves no
    // bytes behind. A change of track starts a new chunk because the bytes no longer adjoin.
    if (!t->addSample(entry, m_pos, uint32_t(size), dts, sync, ownDuration, m_lastTrack != trackId))
        return false;
    m_lastTrack = trackId;
    return writeRaw(data, size);
}

bool IsoFile::writeRaw(const void *data, size_t size)
{
    // After a short write m_pos no longer matches the file, so every later write is refused and
    // close() reports failure.
    if (m_ioFailed)
        return false;
    if (size && std::fwrite(data, 1, size, m_file) != size) {
        m_ioFailed = true;
        return false;
    }
    m_pos += size;
    return true;
}

bool IsoFile::close()
{
    if (!m_file)
        return false;
    const uint64_t mdatEnd = m_pos;
    // The 16 bytes are the 'free' box and the short 'mdat' header. mdatEnd was taken before the
    // 'moov' moves m_pos.
    uint64_t mdatSize = mdatEnd - (m_mdatStart + 16); // payload only

    BoxWriter w;
    {
        BoxWriter::Box moov(w, "moov");
        uint64_t duration = 0;
        for (const auto &t : m_tracks)
            duration = std::max(duration, t->movieDuration(kMovieTimescale));
        {
            BoxWriter::Box mvhd(w, "mvhd", 1, 0);
            w.u64(0);
            w.u64(0);
            w.u32(kMovieTimescale);
            w.u64(duration);
            w.u32(0x00010000); // rate 1.0
            w.u16(0x0100);     // volume 1.0
            w.zeros(10);
            const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
            for (uint32_t v : m)
                w.u32(v);
            w.zeros(24);
            w.u32(uint32_t(m_tracks.size() + 1));
        }
        for (const auto &t : m_tracks)
            t->write(w, kMovieTimescale);
    }
    bool ok = writeRaw(w.data().data(), w.size());

    uint8_t header[16];
    size_t headerSize = 0;
    uint64_t at = m_mdatStart + 8;
    if (mdatSize + 8 <= UINT32_MAX) {
        put32(header, uint32_t(mdatSize + 8));
        std::copy_n("mdat", 4, header + 4);
        headerSize = 8;
    } else {
        // A size field of 1 announces a 64-bit size after the type. That header overwrites 'free'
        // as well, so the payload stays in place and the recorded chunk offsets still hold.
        at = m_mdatStart;
        mdatSize += 16;
        put32(header, 1);
        std::copy_n("mdat", 4, header + 4);
        put32(header + 8, uint32_t(mdatSize >> 32));
        put32(header + 12, uint32_t(mdatSize));
        headerSize = 16;
    }
    // This bypasses writeRaw() because it overwrites bytes already counted in m_pos.
    ok = ok && std::fseek(m_file, long(at), SEEK_SET) == 0 &&
         std::fwrite(header, 1, headerSize, m_file) == headerSize;
    // fclose() stands first so that it runs even after a failure; it also flushes buffered data,
    // so its result counts.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    m_tracks.clear();
    return ok;
}

} // namespace isomedia
