// A network namespace of the benchmark's own, entered at the start of main
// while the process has one thread: the ports it takes, the stand-in
// recorder's and the X server's abstract socket meet nothing else on the
// machine, as in the tests.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench_ns {

inline bool write_text(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// False (and the machine's network kept) when the kernel refuses; the
// benchmark then says so and runs on.
inline bool enter_private_network()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNET) != 0) {
        // Without the right to, a user namespace of our own gives it, with
        // our own ids mapped so files keep their owners.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return false;
        write_text("/proc/self/setgroups", "deny");
        write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq ifr = {};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    ::close(fd);
    return up;
}

// Enters the namespace and tells on stderr when that failed.
inline void enter_or_warn(const char *program)
{
    if (!enter_private_network())
        std::fprintf(stderr, "%s: no network namespace of its own, running on the machine's\n",
                     program);
}

} // namespace bench_ns
