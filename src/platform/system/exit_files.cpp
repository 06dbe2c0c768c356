/*
 * Keeps paths in a fixed table and unlinks them on the way out. Each slot's state only moves
 * forward, by atomic steps, so two callers never handle the same slot and none is reused.
 */
#include "exit_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

struct exit_file
{
    char path[kMaxExitPath];
    std::atomic<int> state{0}; // 0 free, 1 being written, 2 set, 3 removed
};

exit_file g_files[kMaxExitFiles];

} // namespace

bool add_exit_file(const char *path)
{
    const size_t len = path ? strlen(path) : 0;
    if (len == 0 || len >= size_t(kMaxExitPath))
        return false;
    for (exit_file &f : g_files) {
        int expected = 0;
        if (!f.state.compare_exchange_strong(expected, 1))
            continue;
        memcpy(f.path, path, len + 1);
        // Published after the copy, so a removal never reads a half-written path.
        f.state.store(2);
        return true;
    }
    return false;
}

void remove_exit_files()
{
    for (exit_file &f : g_files) {
        int expected = 2;
        if (f.state.compare_exchange_strong(expected, 3))
            unlink(f.path);
    }
}

} // namespace platform
