/*
 * Looks for an executable netsh along PATH, and runs a tool as a child process under a time limit.
 */
#include "firewall_tool.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace platform {

std::string firewall_tool_path()
{
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        // Empty entries, which a shell takes as the current folder, are skipped.
        if (!dir.empty()) {
            std::string candidate = dir + "/netsh";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool run_firewall_tool(const std::string &path, const std::vector<std::string> &args,
                       int timeout_ms)
{
    // The pointers borrow from path and args. No shell is involved, so arguments need no quoting.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    // Looks every 10 ms, first without waiting: a limit of 100 gives 11 looks. The exit status is
    // not examined, so true means finished, not succeeded.
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0)
            return r == pid;
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise stay a zombie.
    waitpid(pid, nullptr, 0);
    return false;
}

} // namespace platform
