#pragma once

// A writer that keeps a journal of what the export asks of it, and can be
// told to refuse frames or to fail as a full disk does.

#include <client/avfile/avfile_writer.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace backup_test {

struct writer_journal
{
    std::mutex mutex;
    QStringList opened;
    int closes = 0;
    std::vector<uint32_t> written; // frame types, in order, of frames taken
    bool refuse = false;           // refuse frames, leaving the file whole
    bool disk_full = false;        // fail every frame, the file being lost
    bool open_fails = false;
    bool close_fails = false; // the file cannot be finished (its moov not written)
    bool is_open = false;

    int written_count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(written.size());
    }
};

class recording_writer final : public avfile_writer
{
public:
    explicit recording_writer(std::shared_ptr<writer_journal> journal) : m_j(std::move(journal)) {}

    bool open(const char *path) override
    {
        std::lock_guard<std::mutex> lock(m_j->mutex);
        m_j->opened << QString::fromUtf8(path);
        m_j->is_open = !m_j->open_fails;
        m_failed = false;
        return m_j->is_open;
    }
    bool write_frame(const kuvo_frame_hdr *frame) override
    {
        std::lock_guard<std::mutex> lock(m_j->mutex);
        if (!m_j->is_open || m_j->refuse)
            return false;
        if (m_j->disk_full) {
            m_failed = true;
            return false;
        }
        m_j->written.push_back(frame->frame_type);
        return true;
    }
    bool close() override
    {
        std::lock_guard<std::mutex> lock(m_j->mutex);
        const bool was_open = m_j->is_open;
        if (was_open)
            ++m_j->closes;
        m_j->is_open = false;
        m_failed = false;
        return !(was_open && m_j->close_fails);
    }
    bool io_failed() const override { return m_failed; }

private:
    std::shared_ptr<writer_journal> m_j;
    bool m_failed = false;
};

} // namespace backup_test
