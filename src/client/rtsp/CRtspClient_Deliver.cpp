// Frames and events of a client to its caller, and the read queue.
#include "CRtspClient.h"

#include "rtsp_string.h"
#include <client/common/kuvo_frame_hdr.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Kind of a frame for RtspCallbackEx and RtspDataCallback.
int frame_kind(int frameType)
{
    // The kinds start at 1, because SendEvent passes 0 in the same callback argument to mark an
    // event rather than a frame. An unlisted frame type falls to 2, the same kind as ordinary
    // video.
    switch (frameType) {
    case 14:
        return 1; // picture size
    case KUVO_FRAME_AUDIO:
        return 3;
    case 33:
        return 7; // combined stream
    default:
        return 2;
    }
}

bool is_video_frame(int frameType)
{
    return frameType == KUVO_FRAME_I || frameType == KUVO_FRAME_P || frameType == KUVO_FRAME_B;
}

} // namespace

// Sends an event through the data callback, or through the extended one if no data callback is
// set. The callee may write into ev during the call, so veto is read only afterwards. The zeroed
// struct makes the result 0 when nobody answers.
int CRtspClient::SendEvent(int code, int value)
{
    RtspEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.code = code;
    ev.value = value;
    if (m_dataCallback)
        m_dataCallback(m_handle, 0, 0, &ev, static_cast<int>(sizeof ev), m_context);
    else if (m_callbackEx)
        m_callbackEx(m_handle, 0, &ev, static_cast<int>(sizeof ev), m_context);
    return ev.veto == 1 ? 1 : 0;
}

// Type 0 is a frame, type 3 an error, and other types are events. Bit 0 of flags means the buffer
// is handed over, so a path that drops a frame must free it.
int CRtspClient::DeliverFrame(int type, int code, int flags, int value, void *data, int len)
{
    bool handedOver = flags & 1;
    if (type == 3 && code == RTSP_REASON_PAYLOAD_TYPE) {
        ReportError(RTSP_REASON_PAYLOAD_TYPE);
        if (handedOver)
            rtsp_free(data);
        return 0;
    }
    if (type == 0) {
        m_secNoFrame = 0;
        // Without a video set up no key frame can be expected, so each frame also restarts the key
        // frame timer. A combined stream does the same and skips the continuity check.
        if (!m_videoSetUp) {
            m_secNoKey = 0;
        } else if (code == RTSP_STREAM_KUVOCOMB) {
            m_secNoFrame = m_secNoKey = 0;
        } else if (is_video_frame(value)) {
            // The frame number is read from the header, so a buffer shorter than the header is
            // dropped before the cast.
            if (!data || len < static_cast<int>(KUVO_FRAME_HDR_SIZE)) {
                if (handedOver)
                    rtsp_free(data);
                return 0;
            }
            // Every video frame counts for continuity, B frames included, so a
            // P frame after I B B follows on; B frames themselves always pass.
            uint32_t no = static_cast<const kuvo_frame_hdr *>(data)->frame_no;
            if (m_lastFrameNo != 0 && no != m_lastFrameNo + 1)
                m_lost = true;
            m_lastFrameNo = no;
            if (value == KUVO_FRAME_I) {
                m_lost = false;
                m_secNoKey = 0;
            } else if (value == KUVO_FRAME_P && m_lost) {
                if (handedOver)
                    rtsp_free(data);
                return 0;
            }
        }
    }

    int kind = frame_kind(value);
    if (m_dataCallback) {
        if (type != 0) {
            SendEvent(type == 3 ? RTSP_EVENT_ERROR : code, value);
        } else if (!m_queueMode) {
            // With flags bit 0 the buffer now belongs to the callee.
            m_dataCallback(m_handle, kind, flags, data, len, m_context);
        } else {
            QueueFrame(kind, flags, data, len);
        }
        return 0;
    }
    if (m_callbackEx) {
        // The extended callback is not told of combined streams: kind 7 reaches it as 2.
        if (type == 0)
            m_callbackEx(m_handle, kind == 7 ? 2 : kind, data, len, m_context);
        else
            SendEvent(type == 3 ? RTSP_EVENT_ERROR : code, value);
    } else if (m_callback) {
        m_callback(m_handle, type, code, value, data, len, m_context);
    }
    // The extended and plain callbacks only borrow the buffer, so it is freed here once they
    // return, or when no callback is set.
    if (handedOver)
        rtsp_free(data);
    return 0;
}

// Takes over a handed-over buffer or copies a borrowed one, so that each entry owns memory that
// ReleaseFrame can free. A failure frees whatever this method owned by then.
int CRtspClient::QueueFrame(int kind, int flags, void *data, int len)
{
    if (len < 0 || (!data && len > 0)) {
        if (flags & 1)
            rtsp_free(data);
        return -1;
    }
    void *buf = data;
    if (!(flags & 1)) {
        // The extra four bytes keep the allocation size above zero for an empty frame.
        buf = malloc(static_cast<size_t>(len) + 4);
        if (!buf)
            return -1;
        if (len > 0)
            memcpy(buf, data, static_cast<size_t>(len));
    }
    QueueEntry e{buf, len, 0, 0};
    if (kind == 7) {
        // Combined frames carry their origin in flags: flags 0x00020301 gives channel 2, stream 3
        // and the handover bit. The unsigned cast keeps a set top bit from turning the channel
        // negative.
        e.channel = static_cast<int>(static_cast<unsigned>(flags) >> 16);
        e.stream = (flags >> 8) & 0xFF;
    }
    bool sendData = false, sendFull = false;
    int64_t bytes = 0;
    {
        jthread::JLocker<jthread::JMutex> lock(m_queueLock);
        bool wasEmpty = m_queue.empty();
        try {
            m_queue.push_back(e);
        } catch (const std::bad_alloc &) {
            rtsp_free(buf);
            return -1;
        }
        m_queueBytes += len;
        // The limit only triggers a notice; the frame stays queued. With a limit of 1000, frames
        // of 600 and 500 bytes reach 1100 and raise the event, and a further 100 bytes stay
        // silent.
        if (m_queueBytes >= m_queueLimit && !m_overLimit) {
            m_overLimit = true;
            sendFull = true;
        }
        bytes = m_queueBytes;
        // The data event marks the change from empty to filled, or answers a reader that found
        // nothing. Frames added behind unread ones raise no event, so a reader should drain the
        // queue.
        if (wasEmpty || m_event4Armed) {
            sendData = true;
            m_event4Armed = false;
            m_overLimit = false;
        }
    }
    // The caller may read the queue from inside these events.
    if (sendData)
        SendEvent(RTSP_EVENT_QUEUE_DATA, 0);
    if (sendFull)
        SendEvent(RTSP_EVENT_QUEUE_FULL, bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
    return 0;
}

// Only looks at the oldest frame. The returned buffer still belongs to the queue and is valid
// until ReleaseFrame, so the two calls go in pairs. Returns the number of queued frames including
// this one, or 0 with the outputs untouched.
int CRtspClient::ReadFrame(int *channel, int *stream, void **data, int *len)
{
    jthread::JLocker<jthread::JMutex> lock(m_queueLock);
    if (m_queue.empty()) {
        m_event4Armed = true;
        return 0;
    }
    const QueueEntry &e = m_queue.front();
    *data = e.data;
    *len = e.len;
    if (channel)
        *channel = e.channel;
    if (stream)
        *stream = e.stream;
    return static_cast<int>(m_queue.size() > INT_MAX ? INT_MAX : m_queue.size());
}

int CRtspClient::ReleaseFrame()
{
    void *data = nullptr;
    {
        jthread::JLocker<jthread::JMutex> lock(m_queueLock);
        if (m_queue.empty())
            return 0;
        data = m_queue.front().data;
        m_queueBytes -= m_queue.front().len;
        m_queue.pop_front();
    }
    // The entry is already out of the queue, so the memory can be freed without holding up the
    // thread that queues frames.
    rtsp_free(data);
    return 0;
}

int CRtspClient::QueuedFrames()
{
    jthread::JLocker<jthread::JMutex> lock(m_queueLock);
    return static_cast<int>(m_queue.size());
}

int64_t CRtspClient::QueuedBytes()
{
    jthread::JLocker<jthread::JMutex> lock(m_queueLock);
    return m_queueBytes;
}

int rtsp_session_sink(void *owner, int event_class, int code, int flags, int frame_type,
                      uint8_t *data, int length, void *)
{
    // Without an owner nobody else will take a handed-over buffer, so it is freed here.
    if (owner)
        static_cast<CRtspClient *>(owner)->DeliverFrame(event_class, code, flags, frame_type, data,
                                                        length);
    else if (flags & 1)
        rtsp_free(data);
    return 0;
}
