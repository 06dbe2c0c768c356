#pragma once

namespace platform {

using termination_fn = void (*)(int signal);

// Runs on_signal on a thread of its own when SIGTERM, SIGINT or SIGHUP
// arrives, where it may log and end the process in order. A second such
// signal before the process has ended removes the exit files and ends it at
// once with 128 + the signal. Install once, early in main.
bool install_termination_handler(termination_fn on_signal);

} // namespace platform
