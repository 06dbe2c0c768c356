#include "recorder_frame_journal.h"

#include <cstdio>

void recorder_frame_journal::add(const recorder_frame_record &record)
{
    if (m_print) {
        printf("journal session=%d frame channel=%u stream=%u time=%lld no=%u key=%d ms=%lld\n",
               record.session, record.channel, record.stream,
               static_cast<long long>(record.frame_ms), record.frame_no, record.key ? 1 : 0,
               static_cast<long long>(record.ms));
        fflush(stdout);
    }
    if (m_capacity <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    // Long runs keep the newer half: bounded memory, recent frames intact.
    if (m_records.size() >= m_capacity)
        m_records.remove(0, m_records.size() - m_capacity / 2);
    m_records.append(record);
}

QVector<recorder_frame_record> recorder_frame_journal::records() const
{
    QMutexLocker lock(&m_mutex);
    // A copy of its own, made under the lock: a shared one would be copied by
    // the reader's first non-const access outside the lock while the
    // recorder's thread appends to the same block.
    QVector<recorder_frame_record> copy(m_records);
    copy.detach();
    return copy;
}

void recorder_frame_journal::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}
