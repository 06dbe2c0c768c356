#pragma once

#include <cstddef>

namespace platform {

// What a fatal event carries to the crash filter: the signal that ends the
// process (SIGABRT for an uncaught C++ exception), its code, the faulting
// address, the machine context, and the exception's text when there is one.
struct crash_info
{
    int signal = 0;
    int code = 0;
    void *address = nullptr;
    void *context = nullptr;
    const char *exception_text = nullptr;
};

// Results of a crash filter.
enum : long {
    CRASH_CONTINUE_SEARCH = 0, // let a debugger see the event
    CRASH_EXECUTE_HANDLER = 1, // the filter handled it; the process ends
};

using crash_filter_fn = long (*)(const crash_info *info);

// Installs the filter for the fatal signals (SEGV, BUS, FPE, ILL, ABRT, SYS,
// TRAP) and for uncaught C++ exceptions. After the filter ran, the process
// still ends by the signal that brought it there.
void install_crash_filter(crash_filter_fn filter);

// Writes what helps a developer into the open file: the signal, its code,
// the fault address, the instruction pointer, the process and thread ids, a
// backtrace of the crashing thread and the memory map. Safe in a signal
// handler.
bool write_process_dump(int fd, const crash_info *info);

// Helpers that are safe in a signal handler.
void debug_output_raw(const char *text);
// Local time as "yyyyMMdd-hhmmss" (15 characters and a NUL; out must hold 16).
void format_local_time_raw(char *out);
// Creates the folder and its missing parents.
bool make_dirs_raw(const char *path);

} // namespace platform
