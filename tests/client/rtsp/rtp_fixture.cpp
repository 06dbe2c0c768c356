/*
 * Turns H.264 and H.265 clips into RTP packets for the tests and records what a session delivers.
 * A clip is read whole, cut into NAL units at its start codes and grouped into access units, which
 * Packetiser sends singly, aggregated or fragmented under one running sequence number. BitWriter
 * and escape build NAL contents by hand. SinkLog stands at the far end and keeps a copy of each
 * delivered frame.
 */
#include "rtp_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

Bytes AccessUnit::annexB() const
{
    Bytes out;
    for (const Nal &n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.data.begin(), n.data.end());
    }
    return out;
}

std::string media_dir()
{
    return LUMI_MEDIA_DIR;
}

// A file that cannot be opened gives an empty result, not an error, so callers check the size.
Bytes read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Returns the units without start codes: 00 00 00 01 65 88 00 00 01 41 gives 65 88 and 41. Zeros
// before a start code are cut off, which covers the four-byte form; bytes before the first code
// are dropped.
std::vector<Nal> split_annex_b(const Bytes &s)
{
    std::vector<Nal> out;
    size_t i = 0, start = std::string::npos;
    while (i + 2 < s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && s[end - 1] == 0)
                    --end;
                out.push_back({Bytes(s.begin() + start, s.begin() + end)});
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos && start < s.size())
        out.push_back({Bytes(s.begin() + start, s.end())});
    return out;
}

// A new access unit begins at each access unit delimiter, type 9 in H.264 and 35 in H.265. A clip
// without delimiters becomes one single unit.
std::vector<AccessUnit> split_access_units(const Bytes &stream, bool h265)
{
    std::vector<AccessUnit> aus;
    int aud = h265 ? 35 : 9;
    for (Nal &n : split_annex_b(stream)) {
        if (n.type(h265) == aud || aus.empty())
            aus.emplace_back();
        aus.back().nals.push_back(std::move(n));
    }
    return aus;
}

std::vector<AccessUnit> load_clip(const std::string &name, bool h265)
{
    return split_access_units(read_file(media_dir() + "/" + name), h265);
}

// Writes the low n bits, highest first. m_bit is the next free position in the last byte, and 0
// opens a new byte: bits(5, 3) on an empty writer gives 0xA0.
void BitWriter::bits(uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (m_bit == 0)
            m_out.push_back(0);
        if ((v >> i) & 1)
            m_out.back() |= static_cast<uint8_t>(0x80 >> m_bit);
        m_bit = (m_bit + 1) & 7;
    }
}

// Exp-Golomb code: as many zeros as v + 1 has bits after its first, then v + 1. 3 becomes 00100.
void BitWriter::ue(uint64_t v)
{
    uint64_t x = v + 1;
    int len = 0;
    while ((x >> len) > 1)
        ++len;
    bits(0, len);
    bits(x, len + 1);
}

// Maps signed values to 0, 1, -1, 2, -2 in that order: 2 is coded as 3, -2 as 4.
void BitWriter::se(int64_t v)
{
    ue(v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v));
}

void BitWriter::trailing()
{
    bits(1, 1);
    while (m_bit != 0)
        bits(0, 1);
}

// Puts a 3 after two zeros when the next byte is 3 or less, so no start code appears inside a
// unit: 00 00 01 becomes 00 00 03 01.
Bytes escape(const Bytes &rbsp)
{
    Bytes out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

void Packetiser::addPayload(const Bytes &payload, bool marker, uint32_t ts, int index)
{
    Bytes p;
    int x = m_opt.replayExt ? 1 : 0;
    // Version 2 in the top bits, and the CSRC count in the low four, so at most 15: an extension
    // and two sources give 0x92.
    uint8_t b0 = static_cast<uint8_t>(0x80 | (m_opt.padding ? 0x20 : 0) | (x << 4) | m_opt.csrc);
    p.push_back(b0);
    p.push_back(static_cast<uint8_t>((marker ? 0x80 : 0) | m_opt.pt));
    p.push_back(static_cast<uint8_t>(m_seq >> 8));
    p.push_back(static_cast<uint8_t>(m_seq));
    ++m_seq;
    for (int i = 3; i >= 0; --i)
        p.push_back(static_cast<uint8_t>(ts >> (8 * i)));
    for (int i = 3; i >= 0; --i)
        p.push_back(static_cast<uint8_t>(m_opt.ssrc >> (8 * i)));
    for (int c = 0; c < m_opt.csrc; ++c)
        p.insert(p.end(), {0xC5, 0xC5, 0, static_cast<uint8_t>(c)});
    if (x) {
        // NTP seconds of 2030-01-01 plus the RTP time; fraction for 0.25 s.
        uint32_t ntp = 2208988800u + 1893456000u + ts / 90000;
        p.insert(p.end(), {0xAB, 0xAC, 0, 3});
        for (int i = 3; i >= 0; --i)
            p.push_back(static_cast<uint8_t>(ntp >> (8 * i)));
        p.insert(p.end(), {0x40, 0, 0, 0, 0x80, 7, 0, 0});
    }
    p.insert(p.end(), payload.begin(), payload.end());
    for (int i = 1; i <= m_opt.padding; ++i)
        p.push_back(i == m_opt.padding ? static_cast<uint8_t>(m_opt.padding) : 0);
    packets.push_back({p, ts, index});
}

void Packetiser::fragments(const Nal &nal, bool marker, uint32_t ts, int index, int first)
{
    int hl = m_h265 ? 2 : 1;
    const Bytes &d = nal.data;
    size_t pos = hl;
    bool start = true;
    while (pos < d.size()) {
        // mtu bounds the RTP payload without its 12-byte header. The fragment headers take hl + 1
        // bytes, 2 for H.264 and 3 for H.265.
        size_t chunk = start && first > 0 ? static_cast<size_t>(first)
                                          : static_cast<size_t>(m_opt.mtu - hl - 1);
        // A unit that would fit whole is split: a 100-byte H.264 unit has 99 bytes after its
        // header, sent as 49 and 50. A single byte cannot be split and gets both start and end
        // bits.
        size_t n = std::min(chunk, d.size() - pos);
        // A fragmented unit never travels whole in one fragment (RFC 6184 5.8).
        if (start && n == d.size() - pos && n > 1)
            n = first > 0 ? std::min(n - 1, static_cast<size_t>(first)) : n / 2;
        bool end = pos + n == d.size();
        Bytes p;
        if (m_h265) {
            p.push_back(static_cast<uint8_t>((d[0] & 0x81) | (49 << 1)));
            p.push_back(d[1]);
            p.push_back(
                static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | ((d[0] >> 1) & 0x3f)));
        } else {
            // The type moves to the second byte: 0x65 becomes 0x7C, then 0x85 in the first
            // fragment and 0x45 in the last.
            p.push_back(static_cast<uint8_t>((d[0] & 0xe0) | 28));
            p.push_back(
                static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (d[0] & 0x1f)));
        }
        p.insert(p.end(), d.begin() + pos, d.begin() + pos + n);
        addPayload(p, marker && end, ts, index);
        pos += n;
        start = false;
    }
}

void Packetiser::addFragmented(const Nal &nal, uint32_t ts, int index, int first, bool marker)
{
    fragments(nal, marker, ts, index, first);
}

void Packetiser::add(const AccessUnit &au, uint32_t ts, int index)
{
    Bytes agg;
    int aggCount = 0;
    auto flushAgg = [&](bool marker) {
        if (aggCount == 0)
            return;
        addPayload(agg, marker, ts, index);
        agg.clear();
        aggCount = 0;
    };
    for (size_t i = 0; i < au.nals.size(); ++i) {
        const Nal &n = au.nals[i];
        bool last = i + 1 == au.nals.size();
        int size = static_cast<int>(n.data.size());
        // 2 bytes for the length and 3 allowed for the aggregation header. A larger unit falls
        // through to the code below.
        if (m_pack == Pack::StapA && size + 2 + 3 <= m_opt.mtu) {
            if (aggCount > 0 && static_cast<int>(agg.size()) + size + 2 > m_opt.mtu)
                flushAgg(false);
            if (aggCount == 0) {
                if (m_h265)
                    agg = {static_cast<uint8_t>(48 << 1), 1};
                else
                    agg = {static_cast<uint8_t>((n.data[0] & 0x60) | 24)};
            }
            agg.push_back(static_cast<uint8_t>(size >> 8));
            agg.push_back(static_cast<uint8_t>(size));
            agg.insert(agg.end(), n.data.begin(), n.data.end());
            ++aggCount;
            if (last)
                flushAgg(true);
            continue;
        }
        // What was gathered goes out first, so units keep their order; the marker stays off
        // because this unit follows.
        flushAgg(false);
        int hl = m_h265 ? 2 : 1;
        // FuA fragments each unit with at least two bytes after its header, the other modes just
        // those above mtu.
        bool fragment = m_pack == Pack::FuA ? size > hl + 1 : size > m_opt.mtu;
        if (!fragment)
            addPayload(n.data, last, ts, index);
        else
            fragments(n, last, ts, index, 0);
    }
}

// One Packetiser serves all units, so sequence numbers run on. Timestamps rise by 3600 and wrap at
// 32 bits.
std::vector<RtpPacket> packetise(const std::vector<AccessUnit> &aus, bool h265, Pack pack,
                                 RtpOptions opt, uint16_t firstSeq, uint32_t firstTs)
{
    Packetiser p(h265, pack, opt, firstSeq);
    for (size_t i = 0; i < aus.size(); ++i)
        p.add(aus[i], firstTs + static_cast<uint32_t>(i) * 3600u, static_cast<int>(i));
    return p.packets;
}

// Copies the data before anything is freed. Bit 0 of flags hands the buffer to the sink, which
// must then free() it; without it the caller keeps ownership.
int SinkLog::sink(void *, int event_class, int code, int flags, int frame_type, uint8_t *data,
                  int length, void *user)
{
    auto *log = static_cast<SinkLog *>(user);
    Frame f{event_class, code, flags, frame_type, {}};
    if (data && length > 0)
        f.data.assign(data, data + length);
    log->frames.push_back(std::move(f));
    if (flags & 1)
        free(data);
    return 0;
}
