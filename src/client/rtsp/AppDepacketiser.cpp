// Application data on a video session: the frames AppFrameBuilder joins.
#include "AppFrameBuilder.h"
#include "RTPSession.h"
#include "RtpDepacketiser.h"
#include "RtpReceiveContext.h"

namespace {
// Adapts AppFrameBuilder to the depacketiser interface, so that a video session can carry
// application data. The builder starts without a buffer, grows in steps of 4096 bytes and keeps
// its state here between packets.
class AppDepacketiser final : public RtpDepacketiser
{
public:
    explicit AppDepacketiser(RtpReceiveContext &context) : m_ctx(context) {}

    int Deal(const uint8_t *packet, int length) override
    {
        // Packets of another type stay out of the statistics but still reach Take, which reports
        // them to the sink.
        if ((packet[1] & 0x7f) == m_ctx.payloadType)
            m_ctx.session.UpdateReceiveStats(packet, length);
        return m_builder.Take(packet, length, m_ctx.payloadType, m_ctx.session.ClockRate(),
                              m_ctx.session.OpenFlags(), m_ctx.sink);
    }

private:
    RtpReceiveContext &m_ctx;
    AppFrameBuilder m_builder{4096, false};
};

std::unique_ptr<RtpDepacketiser> create(RtpReceiveContext &context)
{
    return std::unique_ptr<RtpDepacketiser>(new AppDepacketiser(context));
}
} // namespace

const RtpDepacketiserHandler kAppDepacketiserHandler = {"application", false, create};
