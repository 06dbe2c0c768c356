#pragma once

#include <string>

namespace platform {

// Full path of the running executable, however long it is; empty when the
// system cannot tell.
std::string executable_path();

long current_pid();
long current_tid();

// True when a tracer (a debugger) is attached to this process. Safe to call
// from a signal handler.
bool debugger_attached();

} // namespace platform
