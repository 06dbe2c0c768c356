#pragma once

namespace platform {

// Files that go with the process however it ends (a socket it listens on):
// registered while it runs and removed by remove_exit_files() on the way
// out. Fixed storage, so the removal is safe in a signal handler.
constexpr int kMaxExitFiles = 8;
constexpr int kMaxExitPath = 4096;

// Copies the path; false when it is empty, too long or the table is full.
bool add_exit_file(const char *path);

// Unlinks every registered file; safe in a signal handler and on any thread.
// A file is removed at most once.
void remove_exit_files();

} // namespace platform
