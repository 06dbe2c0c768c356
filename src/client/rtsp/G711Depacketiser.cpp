// G.711 on a video session: 40 ms frames handed over in batches by
// G711Batcher.
#include "G711Batcher.h"
#include "RTPSession.h"
#include "RtpDepacketiser.h"
#include "RtpHeader.h"
#include "RtpReceiveContext.h"

namespace {
class G711Depacketiser final : public RtpDepacketiser
{
public:
    explicit G711Depacketiser(RtpReceiveContext &context) : m_ctx(context) {}

    int Deal(const uint8_t *packet, int length) override
    {
        // 12 bytes are the fixed part of an RTP header; the check also covers the read of
        // packet[1] below.
        if (length < 12)
            return -1;
        // RTCP packet types 200 to 204 are passed over without an error.
        if (packet[1] >= 200 && packet[1] <= 204) // RTCP
            return 0;
        RtpHeader h;
        if (!h.Parse(packet, length) || h.payload_type != m_ctx.payloadType)
            return -1;
        // Counted only once the payload type matches, so foreign packets stay out of the
        // statistics.
        m_ctx.session.UpdateReceiveStats(packet, length);
        return m_batcher.Take(h, m_ctx.session.StreamType(), m_ctx.session.ClockRate(),
                              m_ctx.session.OpenFlags(), m_ctx.sink);
    }

private:
    // Held by reference: the context has to outlive the depacketiser.
    RtpReceiveContext &m_ctx;
    G711Batcher m_batcher;
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new G711Depacketiser(context));
}
} // namespace

const RtpDepacketiserHandler kG711DepacketiserHandler = {"G.711", false, create};
