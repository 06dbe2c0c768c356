#pragma once

#include <QMutex>
#include <QVector>

#include <cstdint>

// One recorded frame the stand-in sent.
struct recorder_frame_record
{
    int session = 0;
    unsigned channel = 0;
    unsigned stream = 0;
    qint64 frame_ms = 0; // recording time of the frame
    uint32_t frame_no = 0;
    bool key = false;
    qint64 ms = 0; // since the server started
};

// The recorded frames sent by the playback sessions, for the tests and the
// --journal output. Keeps the latest records, at most capacity. Thread-safe.
class recorder_frame_journal
{
public:
    recorder_frame_journal(bool print, int capacity) : m_print(print), m_capacity(capacity) {}

    void add(const recorder_frame_record &record);
    QVector<recorder_frame_record> records() const;
    void clear();

private:
    const bool m_print;
    const int m_capacity;
    mutable QMutex m_mutex;
    QVector<recorder_frame_record> m_records;
};
