// Which depacketiser serves which stream type: a new format is one file with
// its handler and one line here.
#include "RtpDepacketiser.h"
#include "rtsp_defs.h"

namespace {
struct Entry
{
    int streamType;
    const RtpDepacketiserHandler *handler;
};

const Entry kTable[] = {
    {RTSP_STREAM_H264, &kH264DepacketiserHandler},
    {RTSP_STREAM_JPEG, &kJpegDepacketiserHandler},
    {RTSP_STREAM_PCMA, &kG711DepacketiserHandler},
    {RTSP_STREAM_PCMU, &kG711DepacketiserHandler},
    {RTSP_STREAM_H265, &kH265DepacketiserHandler},
    {RTSP_STREAM_KUVOCOMB, &kKuvoCombDepacketiserHandler},
    {RTSP_STREAM_PS, &kPsDepacketiserHandler},
    {RTSP_STREAM_APPLICATION, &kAppDepacketiserHandler},
};

} // namespace

const RtpDepacketiserHandler &FindDepacketiser(int streamType)
{
    for (const Entry &e : kTable)
        if (e.streamType == streamType)
            return *e.handler;
    return kH264DepacketiserHandler;
}
