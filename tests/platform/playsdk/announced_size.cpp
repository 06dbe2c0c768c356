// Rewrites the picture size a frame announces, for frames that claim more
// than they carry.
#include "clip_maker.h"

#include <optional>

namespace playsdk_test {

namespace {

// Payload bits of a NAL unit, emulation prevention bytes removed.
class bit_reader
{
public:
    explicit bit_reader(const QByteArray &rbsp) : m_data(rbsp) {}
    bool bit(uint32_t *v) { return bits(1, v); }
    bool bits(int n, uint32_t *v)
    {
        *v = 0;
        // When the data run out the read fails with the position at the end and part of the value
        // in *v, so a caller must not use *v after false.
        for (int i = 0; i < n; ++i) {
            if (m_pos >= m_data.size() * 8)
                return false;
            *v = *v << 1 | ((uint8_t(m_data[m_pos / 8]) >> (7 - m_pos % 8)) & 1);
            ++m_pos;
        }
        return true;
    }
    // Reads an unsigned Exp-Golomb number: count the zeros before the first 1, then read that many
    // more bits. The bits 00101 have two zeros and a rest of 01, which gives (4 - 1) + 1 = 4.
    bool ue(uint32_t *v)
    {
        int zeros = 0;
        uint32_t b = 0;
        while (bit(&b) && b == 0) {
            // More than 31 zeros would make the shift by zeros below as wide as the type.
            if (++zeros > 31)
                return false;
        }
        // The loop also ends when the data run out; b is then 0, since bits() clears its output
        // before reading.
        if (b != 1)
            return false;
        uint32_t rest = 0;
        if (!bits(zeros, &rest))
            return false;
        *v = (1u << zeros) - 1 + rest;
        return true;
    }
    int pos() const { return m_pos; }
    int size() const { return m_data.size() * 8; }
    // Has no range check: i must lie in 0..size() - 1.
    bool at(int i) const { return (uint8_t(m_data[i / 8]) >> (7 - i % 8)) & 1; }

private:
    QByteArray m_data;
    int m_pos = 0;
};

// Appends bits from the highest of each byte down. A new byte starts as zero, so a 0 bit needs no
// write and an unfinished last byte is already padded with zeros.
class bit_writer
{
public:
    void bit(bool b)
    {
        if (m_n % 8 == 0)
            m_data.append('\0');
        if (b)
            m_data[m_n / 8] = char(uint8_t(m_data[m_n / 8]) | (0x80 >> (m_n % 8)));
        ++m_n;
    }
    void ue(uint32_t v)
    {
        // Widened first, so that the largest 32-bit value plus one does not wrap to 0. For v = 4,
        // x is 5 and len is 2: two zeros, then 101.
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        for (int i = 0; i < len; ++i)
            bit(false);
        for (int i = len; i >= 0; --i)
            bit((x >> i) & 1);
    }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
    int m_n = 0;
};

QByteArray unescape(const QByteArray &nal)
{
    QByteArray out;
    int zeros = 0;
    for (char c : nal) {
        // A 3 after two zeros is there to keep a start code from appearing inside the unit and is
        // no payload: 00 00 03 01 becomes 00 00 01.
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

QByteArray escape(const QByteArray &rbsp)
{
    QByteArray out;
    int zeros = 0;
    for (char c : rbsp) {
        // New size fields shift the bits behind them, so forbidden sequences can appear in new
        // places. 00 00 01 goes out as 00 00 03 01, and counting restarts after the inserted byte.
        if (zeros >= 2 && uint8_t(c) <= 3) {
            out.append('\3');
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

// Bit position of the size fields in an SPS payload (header bytes included),
// and how they are coded: luma samples (H.265) or macroblocks less one (H.264).
std::optional<int> size_fields_at(codec c, bit_reader &r)
{
    // Takes the fields that are read just to get past them.
    uint32_t v = 0;
    if (c == codec::h264) {
        uint32_t profile = 0;
        if (!r.bits(8, &v) || !r.bits(8, &profile) || !r.bits(16, &v) || !r.ue(&v))
            return std::nullopt;
        // These profiles carry extra fields: chroma format, a plane flag for format 3, two bit
        // depths, a bypass flag and the scaling flag. Scaling lists are not parsed, so an SPS that
        // has them is given up.
        for (uint32_t high :
             {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
            if (profile != high)
                continue;
            uint32_t chroma = 0, scaling = 0;
            if (!r.ue(&chroma) || (chroma == 3 && !r.bit(&v)) || !r.ue(&v) || !r.ue(&v) ||
                !r.bit(&v) || !r.bit(&scaling) || scaling)
                return std::nullopt;
        }
        // Type 0 has one more number to skip and type 2 has none; type 1 has a longer list that is
        // not parsed.
        uint32_t poc_type = 0;
        if (!r.ue(&v) || !r.ue(&poc_type) || poc_type == 1 || (poc_type == 0 && !r.ue(&v)) ||
            !r.ue(&v) || !r.bit(&v))
            return std::nullopt;
        return r.pos();
    }
    // The fixed part is 16 + 4 + 3 + 1 + 96 = 120 bits. A nonzero sub-layer count would put
    // further entries after it, so that form is refused.
    uint32_t sub_layers = 0, chroma = 0;
    // NAL header, VPS id, sub-layer count, nesting flag, general profile/tier/level.
    if (!r.bits(16, &v) || !r.bits(4, &v) || !r.bits(3, &sub_layers) || sub_layers != 0 ||
        !r.bit(&v) || !r.bits(32, &v) || !r.bits(32, &v) || !r.bits(32, &v) || !r.ue(&v) ||
        !r.ue(&chroma) || (chroma == 3 && !r.bit(&v)))
        return std::nullopt;
    return r.pos();
}

// An Exp-Golomb field changes its length with its value, so the payload is written anew bit by bit
// instead of patched in place. An empty result means the SPS could not be parsed.
QByteArray rewrite_sps(codec c, const QByteArray &nal, int width, int height)
{
    bit_reader r(unescape(nal));
    const std::optional<int> at = size_fields_at(c, r);
    uint32_t old_w = 0, old_h = 0;
    if (!at || !r.ue(&old_w) || !r.ue(&old_h))
        return {};
    const int rest = r.pos();
    bit_writer w;
    for (int i = 0; i < *at; ++i)
        w.bit(r.at(i));
    if (c == codec::h264) {
        // Rounds up to whole macroblocks: 1920x1080 gives 120 and 68, coded as 119 and 67.
        w.ue(uint32_t((width + 15) / 16 - 1));
        w.ue(uint32_t((height + 15) / 16 - 1));
    } else {
        w.ue(uint32_t(width));
        w.ue(uint32_t(height));
    }
    // The rest, up to and including the stop bit; the writer pads with zeros.
    int last = r.size() - 1;
    // The old zero padding is dropped because the stop bit may now fall elsewhere in its byte.
    while (last >= rest && !r.at(last))
        --last;
    for (int i = rest; i <= last; ++i)
        w.bit(r.at(i));
    return escape(w.data());
}

bool is_sps(codec c, uint8_t header)
{
    // 0x67 & 0x1f is 7 in H.264; in H.265 the type sits one bit higher, so 0x42 gives 33.
    return c == codec::h264 ? (header & 0x1f) == 7 : ((header >> 1) & 0x3f) == 33;
}

QByteArray rewrite_annexb(codec c, const QByteArray &unit, int width, int height)
{
    // Split at start codes, rewrite the SPS, join again.
    std::vector<int> starts;
    for (int i = 0; i + 3 <= unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    QByteArray out;
    bool rewritten = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        int end = k + 1 < starts.size() ? starts[k + 1] - 3 : unit.size();
        // The next unit may have a four-byte start code, whose first zero would otherwise count as
        // the end of this one.
        while (k + 1 < starts.size() && end > starts[k] && unit[end - 1] == 0)
            --end;
        QByteArray nal = unit.mid(starts[k], end - starts[k]);
        if (!nal.isEmpty() && is_sps(c, uint8_t(nal[0]))) {
            nal = rewrite_sps(c, nal, width, height);
            // One SPS that cannot be rewritten fails the whole unit, so no unit comes back with
            // two different sizes.
            if (nal.isEmpty())
                return {};
            rewritten = true;
        }
        // Units are joined with four-byte start codes whichever length they had; bytes before the
        // first start code are left out.
        out += QByteArray("\0\0\0\1", 4) + nal;
    }
    return rewritten ? out : QByteArray();
}

QByteArray rewrite_jpeg(const QByteArray &unit, int width, int height)
{
    QByteArray out = unit;
    // Starts behind the two-byte start marker and goes from segment to segment until a frame
    // header turns up.
    for (int i = 2; i + 9 <= out.size();) {
        if (uint8_t(out[i]) != 0xff)
            return {};
        const uint8_t m = uint8_t(out[i + 1]);
        if (m >= 0xc0 && m <= 0xc3) {
            // Marker, length and sample precision take five bytes; then come height and width, in
            // that order, high byte first.
            out[i + 5] = char(height >> 8);
            out[i + 6] = char(height & 0xff);
            out[i + 7] = char(width >> 8);
            out[i + 8] = char(width & 0xff);
            return out;
        }
        // The length counts its own two bytes but not the marker's two.
        i += 2 + ((uint8_t(out[i + 2]) << 8) | uint8_t(out[i + 3]));
    }
    return {};
}

} // namespace

QByteArray with_announced_size(codec c, const QByteArray &unit, int width, int height)
{
    return c == codec::mjpeg ? rewrite_jpeg(unit, width, height)
                             : rewrite_annexb(c, unit, width, height);
}

} // namespace playsdk_test
