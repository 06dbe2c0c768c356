// JPEG frames (RFC 2435): the headers a decoder needs are rebuilt in front
// of the scan data of the fragments.
#include "RtpDepacketiser.h"
#include "RtpHeader.h"
#include "RtpReceiveContext.h"

#include "jpeg_rfc2435.h"
#include "rtsp_defs.h"
#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

namespace {
// Joins the fragments of one JPEG picture into the shared frame buffer and hands the whole image
// over. Deal checks each packet and passes its header, with the loss result, to Take. A fragment
// at offset 0 makes Start write fresh headers; later ones are appended only if they continue the
// scan data exactly. The packet with the marker bit completes the frame, and Take then returns 1,
// against 0 while more is needed and -1 when the packet is refused.
class JpegDepacketiser final : public RtpDepacketiser
{
public:
    explicit JpegDepacketiser(RtpReceiveContext &context) : m_ctx(context), m_buf(context.frame) {}

    int Deal(const uint8_t *packet, int length) override;

private:
    int Take(const RtpHeader &h, bool loss);
    int Start(const uint8_t *p, int n, int *pos, int type, int q, int w, int hgt, int dri);

    RtpReceiveContext &m_ctx;
    RtpFrameBuffer &m_buf;
    bool m_inProgress = false;
    int m_scanStart = 0; // frame bytes before the scan data
    int m_type = 0;
    int m_width = 0, m_height = 0;
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new JpegDepacketiser(context));
}
} // namespace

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

// Moves *pos past any in-band tables, so that on success it points at the scan data. Take drops
// the frame when this returns -1.
int JpegDepacketiser::Start(const uint8_t *p, int n, int *pos, int type, int q, int w, int hgt,
                            int dri)
{
    JpegHeaderParams jp;
    jp.type = type;
    // Sizes come in units of 8 pixels, so w = 240 gives 1920; 0 stands for 2048, which one byte
    // cannot hold in these units.
    jp.width = w == 0 ? 2048 : w * 8;
    jp.height = hgt == 0 ? 2048 : hgt * 8;
    jp.restartInterval = dri;
    uint8_t luma[64], chroma[64];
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
            // Bit t of precision selects 16-bit entries for table t. With precision 0 and length
            // 128 both 64-byte tables are taken; with length 64 the second does not fit and
            // tableCount stays 1.
            int size = (precision >> t) & 1 ? 128 : 64;
            if (used + size > length)
                break;
            jp.tables[t] = p + *pos + used;
            jp.precision[t] = (precision >> t) & 1;
            jp.tableCount = t + 1;
            used += size;
        }
        *pos += length;
    }
    uint8_t headers[kJpegMaxHeaders];
    int len = jpeg_write_headers(jp, headers);
    m_buf.len = 0;
    if (m_buf.Room(len) != 0)
        return -1;
    m_buf.Append(headers, len);
    // Fragment offsets count scan bytes only, so the rebuilt headers have to be subtracted: with
    // 600 header bytes and len at 2000, the next offset must be 1400.
    m_scanStart = m_buf.len;
    m_width = jp.width;
    m_height = jp.height;
    m_type = type;
    ++m_buf.counter;
    return 0;
}

int JpegDepacketiser::Deal(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (m_ctx.CheckPayload(h) != 0)
        return -1;
    return Take(h, m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n"));
}

// Loss matters only to a continuing fragment; one at offset 0 starts a new frame regardless.
int JpegDepacketiser::Take(const RtpHeader &h, bool loss)
{
    const uint8_t *p = h.payload;
    int n = h.payload_len;
    if (n < 8)
        return drop(m_inProgress, m_buf.len);
    int offset = p[1] << 16 | p[2] << 8 | p[3];
    int type = p[4], q = p[5], w = p[6], hgt = p[7];
    int pos = 8;
    int dri = 0;
    // These types carry a 4-byte restart header before the scan data or tables; its first two
    // bytes are the interval.
    if (type >= 64 && type <= 127) {
        if (n - pos < 4)
            return drop(m_inProgress, m_buf.len);
        dri = be16(p + pos);
        pos += 4;
    }
    if (offset != 0) {
        // A fragment belongs to the frame only where the bytes gathered end.
        if (loss || !m_inProgress || offset != m_buf.len - m_scanStart)
            return drop(m_inProgress, m_buf.len);
    } else {
        m_inProgress = false;
        if (Start(p, n, &pos, type, q, w, hgt, dri) != 0)
            return drop(m_inProgress, m_buf.len);
        m_inProgress = true;
    }
    int data = n - pos;
    // A packet may hold headers alone; its marker bit still ends the frame.
    if (data > 0) {
        // The 2 extra bytes leave space for the end marker that may follow.
        if (m_buf.Room(data + 2) != 0)
            return drop(m_inProgress, m_buf.len);
        m_buf.Append(p + pos, data);
    }
    if (!h.marker)
        return 0;

    m_inProgress = false;
    const uint8_t *end = m_buf.Data() + m_buf.len;
    // An end-of-image marker is added only if the sender left it out. The length test keeps header
    // bytes from being taken for scan data.
    if (!(m_buf.len - m_scanStart >= 2 && end[-2] == 0xFF && end[-1] == 0xD9)) {
        static const uint8_t kEoi[2] = {0xFF, 0xD9};
        if (m_buf.Room(2) != 0)
            return drop(m_inProgress, m_buf.len);
        m_buf.Append(kEoi, 2);
    }
    uint32_t sec = 0, usec = 0;
    bool replay = h.ReplayTime(&sec, &usec);
    m_ctx.params.width = m_width;
    m_ctx.params.height = m_height;
    // Byte 29 tells 4:2:2 (even types) from 4:2:0.
    m_ctx.HandOverFrame(RTSP_STREAM_JPEG, KUVO_FRAME_I, h.timestamp, replay, sec, usec,
                        KUVO_CODEC_MJPEG, m_buf.counter, (m_type & 1) ? 0 : 1);
    return 1;
}

const RtpDepacketiserHandler kJpegDepacketiserHandler = {"JPEG", true, create};
