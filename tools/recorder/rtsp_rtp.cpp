/*
 * Builds RTP packets and takes received ones apart. The rtp_pack_ functions cut video, recorder
 * frames or plain data into pieces and set the marker on the last one; rtp_build() then puts the
 * header and the optional extension in front of a piece. Sequence number, timestamp and SSRC come
 * from the caller. max_payload limits the payload alone, so the headers come on top of it.
 */
#include "rtsp_rtp.h"

namespace {

void put_u16(QByteArray &b, uint16_t v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

void put_u32(QByteArray &b, uint32_t v)
{
    put_u16(b, uint16_t(v >> 16));
    put_u16(b, uint16_t(v & 0xFFFF));
}

// Low byte first, unlike the two helpers above, which write network order.
void put_le32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

bool is_aud(const QByteArray &nal, bool hevc)
{
    // An empty unit counts as a delimiter, so callers skip it and its first byte is not read.
    if (nal.isEmpty())
        return true;
    const uint8_t b = uint8_t(nal[0]);
    return hevc ? ((b >> 1) & 0x3F) == 35 : (b & 0x1F) == 9;
}

// Fragments one unit: FU-A (type 28) for H.264, FU (type 49) for H.265.
void fragment(const QByteArray &nal, bool hevc, int max_payload, QVector<rtp_piece> &out)
{
    // The unit's own header is not copied, as the receiver rebuilds it from the prefix and the
    // type in the FU byte. max_payload must be larger than those added bytes, or pos would not
    // advance.
    const int hdr = hevc ? 2 : 1;
    const int room = max_payload - (hevc ? 3 : 2);
    QByteArray prefix;
    uint8_t type = 0;
    if (hevc) {
        type = (uint8_t(nal[0]) >> 1) & 0x3F;
        // The mask keeps the bits around the type, which becomes 49: a first byte of 26 hex turns
        // into 62, and the type 19 moves to the FU byte.
        prefix.append(char((uint8_t(nal[0]) & 0x81) | (49 << 1)));
        prefix.append(nal[1]);
    } else {
        type = uint8_t(nal[0]) & 0x1F;
        // The top three bits stay and the type becomes 28: 65 hex turns into 7C, with type 5 in
        // the FU byte.
        prefix.append(char((uint8_t(nal[0]) & 0xE0) | 28));
    }
    // An H.264 unit of 3000 bytes with max_payload 1400 gives parts of 1398, 1398 and 203 bytes;
    // for type 5 their FU bytes are 85, 05 and 45 hex. Callers pass only units larger than
    // max_payload, so start and end bits fall on different parts.
    for (int pos = hdr; pos < nal.size(); pos += room) {
        const int len = qMin(room, nal.size() - pos);
        uint8_t fu = type;
        if (pos == hdr)
            fu |= 0x80;
        if (pos + len >= nal.size())
            fu |= 0x40;
        rtp_piece p;
        p.payload = prefix;
        p.payload.append(char(fu));
        p.payload.append(nal.constData() + pos, len);
        out.append(p);
    }
}

} // namespace

QByteArray rtp_build(uint8_t payload_type, uint16_t sequence, uint32_t timestamp, uint32_t ssrc,
                     const rtp_piece &piece)
{
    QByteArray b;
    b.reserve(16 + piece.ext_data.size() + piece.payload.size());
    const bool ext = piece.ext_profile != 0;
    b.append(char(0x80 | (ext ? 0x10 : 0)));
    b.append(char((piece.marker ? 0x80 : 0) | (payload_type & 0x7F)));
    put_u16(b, sequence);
    put_u32(b, timestamp);
    put_u32(b, ssrc);
    if (ext) {
        put_u16(b, piece.ext_profile);
        // The extension's length counts 32-bit words, so ext_data must be a multiple of four bytes
        // long.
        put_u16(b, uint16_t(piece.ext_data.size() / 4));
        b.append(piece.ext_data);
    }
    b.append(piece.payload);
    return b;
}

QVector<QByteArray> annexb_units(const QByteArray &stream)
{
    QVector<QByteArray> units;
    const char *p = stream.constData();
    const int n = stream.size();
    int start = -1;
    // Bytes before the first start code are ignored, and a stream without one gives no units.
    for (int i = 0; i + 2 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        if (start >= 0) {
            int end = i;
            while (end > start && p[end - 1] == 0)
                --end; // the zero before a 4-byte start code
            units.append(stream.mid(start, end - start));
        }
        start = i + 3;
        // Together with the loop's own step this lands on the first byte after the start code.
        i += 2;
    }
    if (start >= 0 && start < n)
        units.append(stream.mid(start));
    return units;
}

QVector<rtp_piece> rtp_pack_h26x(const QByteArray &annexb, bool hevc, int max_payload)
{
    QVector<rtp_piece> out;
    for (const QByteArray &nal : annexb_units(annexb)) {
        // A unit needs at least one byte after its header to be sent.
        if (is_aud(nal, hevc) || nal.size() < (hevc ? 3 : 2))
            continue;
        if (nal.size() <= max_payload) {
            rtp_piece p;
            p.payload = nal;
            out.append(p);
        } else {
            fragment(nal, hevc, max_payload, out);
        }
    }
    if (!out.isEmpty())
        out.last().marker = true;
    return out;
}

QVector<rtp_piece> rtp_pack_pxh(const QByteArray &annexb, uint32_t frame_no, uint32_t key_no,
                                int max_payload)
{
    QVector<rtp_piece> out;
    // Everything after the first start code, so the receiver puts one back.
    int first = annexb.indexOf(QByteArray("\x00\x00\x01", 3));
    if (first < 0 || first + 4 > annexb.size())
        return out;
    // Later start codes stay inside, so the whole picture travels as a single unit.
    QByteArray nal = annexb.mid(first + 3);
    put_le32(nal, 0x1A2B3C4Du);
    put_le32(nal, 0);
    put_le32(nal, frame_no);
    put_le32(nal, key_no);
    // The 16 bytes appended above count towards the limit and may cause the split.
    if (nal.size() <= max_payload) {
        rtp_piece p;
        p.payload = nal;
        out.append(p);
    } else {
        fragment(nal, false, max_payload, out);
    }
    out.last().marker = true;
    return out;
}

QVector<rtp_piece> rtp_pack_kuvocomb(const QByteArray &frame, int channel, int stream,
                                     int max_payload)
{
    QVector<rtp_piece> out;
    // The first piece has flag 40 hex and the last 80, so a frame that fits one packet has C0. An
    // empty frame gives no pieces.
    for (int pos = 0; pos < frame.size(); pos += max_payload) {
        const int len = qMin(max_payload, frame.size() - pos);
        uint8_t flags = 0;
        if (pos == 0)
            flags |= 0x40;
        if (pos + len >= frame.size())
            flags |= 0x80;
        rtp_piece p;
        p.payload = frame.mid(pos, len);
        p.marker = (flags & 0x80) != 0;
        p.ext_profile = 0xC4DB;
        p.ext_data = QByteArray(16, '\0');
        p.ext_data[0] = char(flags);
        p.ext_data[1] = char(stream);
        // The channel goes low byte first: 300 becomes 2C 01 in hex.
        p.ext_data[2] = char(channel & 0xFF);
        p.ext_data[3] = char((channel >> 8) & 0xFF);
        out.append(p);
    }
    return out;
}

QVector<rtp_piece> rtp_pack_chunks(const QByteArray &data, int max_payload)
{
    QVector<rtp_piece> out;
    for (int pos = 0; pos < data.size(); pos += max_payload) {
        rtp_piece p;
        p.payload = data.mid(pos, max_payload);
        out.append(p);
    }
    if (!out.isEmpty())
        out.last().marker = true;
    return out;
}

// out is filled only when the whole packet has passed the checks.
bool rtp_parse(const QByteArray &packet, rtp_header_view *out)
{
    const int n = packet.size();
    if (n < 12)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(packet.constData());
    if ((b[0] >> 6) != 2)
        return false;
    // Each contributing source listed after the fixed header takes four bytes.
    int pos = 12 + 4 * (b[0] & 0x0F);
    if ((b[0] & 0x10) != 0) {
        if (pos + 4 > n)
            return false;
        // This may move pos past the packet's end, which the comparison with end below catches.
        pos += 4 + 4 * ((b[pos + 2] << 8) | b[pos + 3]);
    }
    int end = n;
    // The last byte of a padded packet counts the padding, itself included.
    if ((b[0] & 0x20) != 0)
        end -= b[n - 1];
    if (pos > end)
        return false;
    out->payload_type = b[1] & 0x7F;
    out->sequence = uint16_t((b[2] << 8) | b[3]);
    out->timestamp = (uint32_t(b[4]) << 24) | (b[5] << 16) | (b[6] << 8) | b[7];
    out->payload = packet.mid(pos, end - pos);
    return true;
}
