#pragma once

#include <functional>

// The one way the process ends by itself. It logs, runs the registered
// ending hooks (newest first), flushes the log and standard streams, removes
// the registered exit files (platform/system/exit_files.h) and ends the
// process with the code. It destroys no process-wide object, so threads
// that still run (scheduler workers, the device HTTP thread) are never torn
// down under their own feet, and it is safe to call from a scheduler task.
[[noreturn]] void process_end(int code);

// Work that must happen before the process ends (stopping talk, sound).
// A hook must not wait for a scheduler task to end.
void process_end_add_hook(std::function<void()> hook);

// How a failed assertion ends the process: with exit code 0 (the client) or
// by abort (the service).
enum class assert_ending { exit_zero, abort };
void set_assert_ending(assert_ending ending);

// Logs "ASSERT!\n >Condition: <condition>" at critical level and ends the
// process as set above.
[[noreturn]] void assert_fail(const char *condition);

#define LUMI_ASSERT(cond)                                                                          \
    do {                                                                                           \
        if (!(cond))                                                                               \
            assert_fail(#cond);                                                                    \
    } while (0)
