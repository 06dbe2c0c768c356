#include "avfile_backup.h"

#include "avfile_writer.h"

#include <client/common/process_end.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// How long an ending waits for a frame being written before it gives the
// file up: a writer stuck on a stalled disk must not hold the process.
constexpr int kWriterWaitMs = 1500;

// Never destroyed: the ending may come from any thread at any time.
std::mutex &exports_mutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::vector<avfile_backup *> &exports()
{
    static auto *v = new std::vector<avfile_backup *>;
    return *v;
}

void finish_all()
{
    std::lock_guard<std::mutex> lock(exports_mutex());
    for (avfile_backup *b : exports())
        b->finish_at_exit(kWriterWaitMs);
}

} // namespace

void avfile_backup::finish_at_exit_add(avfile_backup *backup)
{
    static std::once_flag hooked;
    std::call_once(hooked, [] { process_end_add_hook(&finish_all); });
    std::lock_guard<std::mutex> lock(exports_mutex());
    exports().push_back(backup);
}

void avfile_backup::finish_at_exit_remove(avfile_backup *backup)
{
    std::lock_guard<std::mutex> lock(exports_mutex());
    auto &v = exports();
    v.erase(std::remove(v.begin(), v.end(), backup), v.end());
}

void avfile_backup::set_file_path(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_path_mutex);
    m_file_path = path;
}

void avfile_backup::finish_at_exit(int wait_ms)
{
    m_ending = true;
    // The frame thread itself may be the one that ends the process.
    if (m_writer_owner.load() != std::this_thread::get_id() &&
        m_writer_mutex.try_lock_for(std::chrono::milliseconds(wait_ms))) {
        m_writer_owner = std::this_thread::get_id();
        if (m_file_open)
            qDebug("Backup: the process ends, the file is finished.");
        // Without video the writer removes the file instead.
        if (!m_file_writer->close())
            qCritical("Backup: the file could not be finished at the end.");
        m_file_open = false;
        set_file_path(std::string());
        m_writer_owner = std::thread::id();
        m_writer_mutex.unlock();
        return;
    }
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_path_mutex);
        path = m_file_path;
    }
    if (path.empty())
        return;
    // A file without its index does not play: none is better.
    qWarning("Backup: the writer is busy at the end, %s removed.", path.c_str());
    std::remove(path.c_str());
}
