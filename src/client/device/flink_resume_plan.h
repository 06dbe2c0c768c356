#pragma once

#include "flink_request.h"

#include <QList>
#include <QMap>

// What a stream connection asks for again after a reset. A live connection
// repeats its last stream request (a Command 4 as well, so a connection that
// was told to stop stays stopped). A playback connection starts its replay
// again with the current stream set, goes back to the position it had
// reached and restores pause, speed and direction.
class flink_resume_plan
{
public:
    explicit flink_resume_plan(int stream_mode) : m_stream_mode(stream_mode) {}

    // Every posted request, in posting order.
    void note(const flink_request &request);

    // The requests to queue after a reset. dropped: the requests that were
    // still waiting; position: the last position the connection knew (0 for
    // none).
    QList<flink_request> after_reset(const QList<flink_request> &dropped, int position) const;

    // A playback connection has a replay to resume.
    bool has_replay() const;

private:
    const int m_stream_mode;
    flink_request m_stream;              // live: last 3, 4 or 5; playback: the replay's 3
    flink_stream_map m_streams;          // playback: the latest stream set of a 3, 5 or 6
    QMap<int, flink_request> m_controls; // playback: last pause, speed and direction
};
