// JPEG frames (RFC 2435): the headers a decoder needs are rebuilt in front
// of the scan data of the fragments.
#include "CH264RtpSession.h"

#include "jpeg_rfc2435.h"
#include "rtsp_log.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

// Reads a big-endian 16-bit value: bytes 0x01 0x08 give 264.
static int be16(const uint8_t *p)
{
    return p[0] << 8 | p[1];
}

// The frame being built is given up; the next offset-0 fragment starts anew.
static int drop(bool &inProgress, int &dataLen)
{
    inProgress = false;
    dataLen = 0;
    return -1;
}

// Starts the buffer over with rebuilt headers and moves *pos past any in-band tables to the scan
// data. The caller marks the frame as in progress only after a return of 0.
int CH264RtpSession::JpegStart(const uint8_t *p, int n, int *pos, int type, int q, int w, int hgt,
                               int dri)
{
    JpegHeaderParams jp;
    jp.type = type;
    // Sides come in units of 8 pixels: 240 means 1920. One byte reaches only 2040, so 0 stands for
    // 2048.
    jp.width = w == 0 ? 2048 : w * 8;
    jp.height = hgt == 0 ? 2048 : hgt * 8;
    jp.restartInterval = dri;
    uint8_t luma[64], chroma[64];
    // Q from 1 to 99 is a quality factor from which both tables are computed; from 128 on the
    // packet brings the tables itself.
    if (q >= 1 && q <= 99) {
        jpeg_make_quant_tables(q, luma, chroma);
        jp.tableCount = 2;
        jp.tables[0] = luma;
        jp.tables[1] = chroma;
    } else if (q >= 128) {
        // The in-band quantization table header and its tables must lie
        // inside the packet.
        if (n - *pos < 4)
            return -1;
        int precision = p[*pos + 1];
        int length = be16(p + *pos + 2);
        *pos += 4;
        if (length > n - *pos)
            return -1;
        int used = 0;
        for (int t = 0; t < 2; ++t) {
            // One precision bit per table: 16-bit entries take 128 bytes, 8-bit ones 64. With
            // precision 0 a length of 128 yields two tables, a length of 64 just one.
            int size = (precision >> t) & 1 ? 128 : 64;
            if (used + size > length)
                break;
            // Points into the packet, which is enough because the headers are written before this
            // method returns.
            jp.tables[t] = p + *pos + used;
            jp.precision[t] = (precision >> t) & 1;
            jp.tableCount = t + 1;
            used += size;
        }
        *pos += length;
    }
    uint8_t headers[kJpegMaxHeaders];
    int len = jpeg_write_headers(jp, headers);
    m_dataLen = 0;
    if (Room(len) != 0)
        return -1;
    Append(headers, len);
    m_jpegScanStart = m_dataLen;
    m_jpegWidth = jp.width;
    m_jpegHeight = jp.height;
    m_jpegType = type;
    ++m_frameCounter;
    return 0;
}

int CH264RtpSession::DealRecvMJPEGPacket(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 8)
        return drop(m_jpegInProgress, m_dataLen);
    int offset = p[1] << 16 | p[2] << 8 | p[3];
    int type = p[4], q = p[5], w = p[6], hgt = p[7];
    int pos = 8;
    int dri = 0;
    // These types put a four-byte restart header ahead of any quantization tables, so it has to be
    // consumed first.
    if (type >= 64 && type <= 127) {
        if (n - pos < 4)
            return drop(m_jpegInProgress, m_dataLen);
        dri = be16(p + pos);
        pos += 4;
    }
    // Offsets count scan bytes only. With 600 header bytes and 1400 scan bytes gathered, the next
    // fragment must say 1400.
    if (offset != 0) {
        // A fragment belongs to the frame only where the bytes gathered end.
        if (loss || !m_jpegInProgress || offset != m_dataLen - m_jpegScanStart)
            return drop(m_jpegInProgress, m_dataLen);
    } else {
        m_jpegInProgress = false;
        if (JpegStart(p, n, &pos, type, q, w, hgt, dri) != 0)
            return drop(m_jpegInProgress, m_dataLen);
        m_jpegInProgress = true;
    }
    int data = n - pos;
    if (data > 0) {
        // The two extra bytes leave room for an end marker.
        if (Room(data + 2) != 0)
            return drop(m_jpegInProgress, m_dataLen);
        Append(p + pos, data);
    }
    if (!h.marker)
        return 0;

    m_jpegInProgress = false;
    const uint8_t *end = m_frame + kHeaderSpace + m_dataLen;
    // The end marker is added only if the sender left it out. The length test keeps header bytes
    // from being taken for the end of the scan.
    if (!(m_dataLen - m_jpegScanStart >= 2 && end[-2] == 0xFF && end[-1] == 0xD9)) {
        static const uint8_t kEoi[2] = {0xFF, 0xD9};
        if (Room(2) != 0)
            return drop(m_jpegInProgress, m_dataLen);
        Append(kEoi, 2);
    }
    uint32_t sec = 0, usec = 0;
    bool replay = h.ReplayTime(&sec, &usec);
    // The session's size changes only once a whole frame has arrived.
    m_width = m_jpegWidth;
    m_height = m_jpegHeight;
    // Byte 29 tells 4:2:2 (even types) from 4:2:0.
    DeliverBuilt(2, KUVO_FRAME_I, h.timestamp, replay, sec, usec, KUVO_CODEC_MJPEG,
                 (m_jpegType & 1) ? 0 : 1);
    return 1;
}
