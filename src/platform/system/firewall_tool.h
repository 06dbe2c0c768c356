#pragma once

#include <string>
#include <vector>

namespace platform {

// Path of the system's firewall configuration tool ("netsh"), or empty when
// this system has none (Linux has no such tool; its firewalls are set up by
// the administrator).
std::string firewall_tool_path();

// Runs the tool with its arguments and waits at most timeout_ms for it.
// Returns false when it could not be started or did not finish in time.
bool run_firewall_tool(const std::string &path, const std::vector<std::string> &args,
                       int timeout_ms);

} // namespace platform
