// The recorder's combined stream (KuvoComb): each frame carries its own
// header and comes in pieces, the first and last marked in an RTP header
// extension that also names the piece's stream and channel.
#include "RTPSession.h"
#include "RtpDepacketiser.h"
#include "RtpHeader.h"
#include "RtpReceiveContext.h"
#include "rtsp_defs.h"

#include <cstring>

namespace {
constexpr uint16_t kCombExtension = 0xC4DB;
constexpr int kCombFrameType = 33;
// Bits of the extension's first byte.
constexpr int kCombFirstPiece = 0x40;
constexpr int kCombLastPiece = 0x80;

class KuvoCombDepacketiser final : public RtpDepacketiser
{
public:
    explicit KuvoCombDepacketiser(RtpReceiveContext &context) : m_ctx(context), m_buf(context.frame)
    {}

    int Deal(const uint8_t *packet, int length) override;

private:
    RtpReceiveContext &m_ctx;
    RtpFrameBuffer &m_buf;
    bool m_inProgress = false;
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new KuvoCombDepacketiser(context));
}
} // namespace

int KuvoCombDepacketiser::Deal(const uint8_t *packet, int length)
{
    RtpHeader h;
    if (!h.Parse(packet, length))
        return -1;
    if (m_ctx.CheckPayload(h) != 0)
        return -1;
    int flags = 0, stream = 0, channel = 0;
    if (h.has_extension && h.ext_profile == kCombExtension && h.ext_len >= 16) {
        flags = h.ext_data[0];
        stream = h.ext_data[1];
        channel = h.ext_data[2] | h.ext_data[3] << 8;
    }
    bool first = (flags & kCombFirstPiece) != 0;
    bool last = (flags & kCombLastPiece) != 0;
    if (m_ctx.NoteLoss(h.seq, "[RTSP]lost seq no. %d <= %d\n") && !first) {
        m_inProgress = false;
        m_ctx.RequestReset();
        return -1;
    }
    if (first) {
        m_buf.len = 0;
        m_inProgress = true;
    }
    if (!m_inProgress)
        return 0;
    // The pieces are joined from the buffer's first byte: the frame carries
    // its own header.
    if (m_buf.Room(h.payload_len) != 0) {
        m_inProgress = false;
        return -1;
    }
    memcpy(m_buf.frame + m_buf.len, h.payload, static_cast<size_t>(h.payload_len));
    m_buf.len += h.payload_len;
    if (!last)
        return 0;
    m_inProgress = false;
    int own = m_ctx.session.OpenFlags() & SESSION_FLAG_OWN_BUFFER;
    uint8_t *data = m_buf.frame;
    int joined = m_buf.len;
    if (own)
        m_buf.Release();
    m_buf.len = 0;
    // Channels reach 65535: the shift runs unsigned so it may set the top bit.
    uint32_t info = static_cast<uint32_t>(channel) << 16 | static_cast<uint32_t>(stream) << 8 |
                    static_cast<uint32_t>(own);
    m_ctx.Deliver(RTSP_STREAM_KUVOCOMB, static_cast<int>(info), kCombFrameType, data, joined);
    return 1;
}

const RtpDepacketiserHandler kKuvoCombDepacketiserHandler = {"KuvoComb", true, create};
