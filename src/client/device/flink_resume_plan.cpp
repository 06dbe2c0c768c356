/*
 * Turns the requests posted on a stream connection into the ones that restore its state. note()
 * folds each request into the stored state, so posting order decides what is remembered;
 * after_reset() only reads that state and can be called again with the same result.
 */
#include "flink_resume_plan.h"

#include "flink_client.h"
#include "flink_message.h"

void flink_resume_plan::note(const flink_request &request)
{
    const int command = request.command();
    if (m_stream_mode == flink_client::STREAM_MODE_LIVE) {
        if (command == FLINK_CMD_PLAYBACK || command == FLINK_CMD_STOP ||
            command == FLINK_CMD_SET_STREAMS)
            m_stream = request;
        return;
    }
    switch (command) {
    case FLINK_CMD_PLAYBACK:
        m_stream = request;
        m_streams = request.streams;
        m_controls.clear(); // a new replay starts from the device's defaults
        break;
    case FLINK_CMD_STOP:
        m_stream = flink_request();
        m_streams.clear();
        m_controls.clear();
        break;
    case FLINK_CMD_SET_STREAMS:
        m_streams = request.streams;
        break;
    case FLINK_CMD_SEEK:
        // A seek that names no streams leaves the current set as it is.
        if (!request.streams.empty())
            m_streams = request.streams;
        break;
    case FLINK_CMD_PAUSE:
    case FLINK_CMD_SPEED:
    case FLINK_CMD_DIRECTION:
        m_controls.insert(command, request);
        break;
    default:
        break;
    }
}

bool flink_resume_plan::has_replay() const
{
    return m_stream_mode == flink_client::STREAM_MODE_PLAYBACK && !m_stream.empty();
}

QList<flink_request> flink_resume_plan::after_reset(const QList<flink_request> &dropped,
                                                    int position) const
{
    QList<flink_request> out;
    if (m_stream.empty())
        return out;
    if (m_stream_mode == flink_client::STREAM_MODE_LIVE) {
        out.append(m_stream);
        return out;
    }
    flink_request replay = m_stream;
    // The stored replay still holds the streams it began with; later changes went to m_streams
    // only.
    replay.streams = m_streams;
    replay.new_serial = true;
    out.append(replay);

    // A seek that never went out is where the view wanted to be.
    qint64 target = position;
    // The last waiting seek wins: with position 5000 and dropped seeks to 8000 and 9000, the
    // target is 9000. A target of 0 queues no seek.
    for (const flink_request &r : dropped)
        if (r.command() == FLINK_CMD_SEEK && r.data.contains("SeekTime"))
            target = r.data.value("SeekTime").toVariant().toLongLong();
    if (target != 0) {
        flink_request seek(FLINK_CMD_SEEK, m_streams, true);
        seek.data.insert("SeekTime", target);
        out.append(seek);
    }
    // Queued in this order however they were posted, with pause behind speed and direction.
    for (const int command : {FLINK_CMD_SPEED, FLINK_CMD_DIRECTION, FLINK_CMD_PAUSE})
        if (m_controls.contains(command))
            out.append(m_controls.value(command));
    return out;
}
