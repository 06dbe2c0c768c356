/*
 * Turns baseline JPEG pictures into RTP payloads. jpeg_split() cuts a stream into pictures,
 * jpeg_read() walks one picture's segments and keeps the sampling type, size, quantization tables
 * and scan, and rtp_pack_jpeg() spreads that scan over packets. Other segments, Huffman tables
 * among them, are passed over and do not reach the payload.
 */
#include "rtsp_jpeg.h"

namespace {

// The casts keep a negative char from sign-extending over the high byte. Callers make sure that at
// + 1 is inside the array.
int be16(const QByteArray &b, int at)
{
    return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]);
}

} // namespace

bool jpeg_read(const QByteArray &jpeg, jpeg_parts *out)
{
    const int n = jpeg.size();
    if (n < 4 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8)
        return false;
    jpeg_parts p;
    QByteArray tables[2];
    bool have_sof = false;
    int pos = 2;
    while (pos + 4 <= n) {
        if (uint8_t(jpeg[pos]) != 0xFF)
            return false;
        const uint8_t marker = uint8_t(jpeg[pos + 1]);
        // The length counts its own two bytes but not the two of the marker, so the next segment
        // starts at pos + 2 + len.
        const int len = be16(jpeg, pos + 2);
        if (len < 2 || pos + 2 + len > n)
            return false;
        const int body = pos + 4;
        const int end = pos + 2 + len;
        if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte followed by 64 values.
            for (int t = body; t < end;) {
                const uint8_t pq_tq = uint8_t(jpeg[t]);
                if ((pq_tq >> 4) != 0 || (pq_tq & 0x0F) > 1 || t + 65 > end)
                    return false; // only 8-bit tables 0 and 1 travel
                tables[pq_tq & 0x0F] = jpeg.mid(t + 1, 64);
                t += 65;
            }
        } else if (marker == 0xC0) {
            // 17 is the length field, six fixed bytes and three bytes for each of the three
            // components.
            if (len < 17 || uint8_t(jpeg[body]) != 8 || uint8_t(jpeg[body + 5]) != 3)
                return false;
            p.height = uint16_t(be16(jpeg, body + 1));
            p.width = uint16_t(be16(jpeg, body + 3));
            const uint8_t sampling = uint8_t(jpeg[body + 7]);
            if (sampling == 0x21)
                p.type = 0;
            else if (sampling == 0x22)
                p.type = 1;
            else
                return false;
            have_sof = true;
        } else if (marker == 0xDD || (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 &&
                                      marker != 0xC8 && marker != 0xCC)) {
            return false; // restart markers or another coding
        } else if (marker == 0xDA) {
            // A picture that lacks the end marker is accepted and its scan runs to the end of the
            // data.
            int scan_end = n;
            if (n >= 2 && uint8_t(jpeg[n - 2]) == 0xFF && uint8_t(jpeg[n - 1]) == 0xD9)
                scan_end = n - 2;
            p.scan = jpeg.mid(end, scan_end - end);
            break;
        }
        pos = end;
    }
    // The payload header has one byte per dimension in units of 8 pixels, hence the limit 255 * 8
    // = 2040.
    if (!have_sof || p.scan.isEmpty() || tables[0].isEmpty() || p.width == 0 || p.height == 0 ||
        p.width > 2040 || p.height > 2040)
        return false;
    // out is written only from here on, so a failed read leaves it unchanged.
    p.qtables = tables[0] + tables[1];
    *out = p;
    return true;
}

QVector<QByteArray> jpeg_split(const QByteArray &stream)
{
    QVector<QByteArray> out;
    int start = stream.indexOf("\xFF\xD8");
    while (start >= 0) {
        const int eoi = stream.indexOf("\xFF\xD9", start + 2);
        // A last picture without its end marker is dropped.
        if (eoi < 0)
            break;
        out << stream.mid(start, eoi + 2 - start);
        start = stream.indexOf("\xFF\xD8", eoi + 2);
    }
    return out;
}

QVector<rtp_piece> rtp_pack_jpeg(const jpeg_parts &jpeg, int max_payload)
{
    QVector<rtp_piece> out;
    int offset = 0;
    // An empty scan still gives one packet, which out.last() below relies on.
    while (offset < jpeg.scan.size() || out.isEmpty()) {
        QByteArray h(8, '\0');
        h[1] = char((offset >> 16) & 0xFF);
        h[2] = char((offset >> 8) & 0xFF);
        h[3] = char(offset & 0xFF);
        h[4] = char(jpeg.type);
        h[5] = char(255);
        h[6] = char((jpeg.width + 7) / 8);
        h[7] = char((jpeg.height + 7) / 8);
        if (offset == 0) {
            QByteArray q(4, '\0');
            q[2] = char((jpeg.qtables.size() >> 8) & 0xFF);
            q[3] = char(jpeg.qtables.size() & 0xFF);
            h += q + jpeg.qtables;
        }
        // With max_payload 1400 and two tables the first header takes 8 + 4 + 128 = 140 bytes and
        // leaves 1260 for the scan; later packets carry up to 1392. max_payload must exceed the
        // first header, or offset would not advance.
        const int room = max_payload - h.size();
        const int len = qMin(room, jpeg.scan.size() - offset);
        rtp_piece p;
        p.payload = h + jpeg.scan.mid(offset, len);
        out << p;
        offset += len;
    }
    out.last().marker = true;
    return out;
}
