#pragma once

namespace platform {

struct net_version
{
    int major = 0;
    int minor = 0;
};

// Prepares the process for socket use and reports the granted interface
// version. Returns 0 on success, else a system status code.
int net_startup(int major, int minor, net_version *granted);
void net_cleanup();

} // namespace platform
