#pragma once

#include "log_writer.h"

#include <platform/system/crash_handler.h>

// Installs crash_filter for the program, with dumps named after the
// profile's prefix in the log folder.
void install_crash_filter(const log_profile &profile, const QString &dir);

// The process's crash filter: no dump under a debugger (the debugger takes
// the event), else a dump in the log folder. Runs inside a signal handler.
long crash_filter(const platform::crash_info *info);

// Writes the dump into fd, or into a new file in the log folder when fd is
// negative. Always gives CRASH_EXECUTE_HANDLER: the process ends either way.
long write_minidump(int fd, const platform::crash_info *info);
