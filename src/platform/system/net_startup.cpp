#include "net_startup.h"

#include <csignal>

namespace platform {

int net_startup(int major, int minor, net_version *granted)
{
    // POSIX sockets need no start-up, but a write to a peer that has gone
    // must give an error instead of killing the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (granted) {
        granted->major = major;
        granted->minor = minor;
    }
    return 0;
}

void net_cleanup() {}

} // namespace platform
