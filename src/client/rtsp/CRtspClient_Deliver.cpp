// Frames and events of a client to its caller.
#include "CRtspClient.h"

#include "client/device/kuvo_frame_hdr.h"
#include "rtsp_string.h"

int CRtspClient::DeliverFrame(int type, int code, int flags, int value, void *data, int len)
{
    bool handedOver = flags & 1;
    if (type == 3) {
        if (code == RTSP_REASON_PAYLOAD_TYPE)
            ReportError(RTSP_REASON_PAYLOAD_TYPE);
        if (handedOver)
            rtsp_free(data);
        return 0;
    }
    if (type == 0) {
        m_secNoFrame = 0;
        if (!m_videoSetUp) {
            m_secNoKey = 0;
        } else if (code == RTSP_STREAM_KUVOCOMB) {
            m_secNoFrame = m_secNoKey = 0;
        } else if (value == KUVO_FRAME_I || value == KUVO_FRAME_P) {
            if (!data || len < static_cast<int>(KUVO_FRAME_HDR_SIZE)) {
                if (handedOver)
                    rtsp_free(data);
                return 0;
            }
            uint32_t no = static_cast<const kuvo_frame_hdr *>(data)->frame_no;
            if (m_lastFrameNo != 0 && no != m_lastFrameNo + 1)
                m_lost = true;
            m_lastFrameNo = no;
            if (value == KUVO_FRAME_I) {
                m_lost = false;
                m_secNoKey = 0;
            } else if (m_lost) {
                if (handedOver)
                    rtsp_free(data);
                return 0;
            }
        }
    }
    if (m_callback)
        m_callback(m_handle, type, code, value, data, len, m_context);
    if (handedOver)
        rtsp_free(data);
    return 0;
}

int rtsp_session_sink(void *owner, int event_class, int code, int flags, int frame_type,
                      uint8_t *data, int length, void *)
{
    if (owner)
        static_cast<CRtspClient *>(owner)->DeliverFrame(event_class, code, flags, frame_type, data,
                                                        length);
    else if (flags & 1)
        rtsp_free(data);
    return 0;
}
